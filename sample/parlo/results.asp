<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Results</title></head>
<!-- Reached from the index in the main web view, which has nothing to close: plain links only. -->
<body>
<h1>Results</h1>
<p>Finish today's pick to see its result here.</p>
<ul>
  <li><a href="/parlo/index.asp">Back to start</a></li>
  <li><a href="/parlo/login.asp">Log in</a></li>
</ul>
</body>
</html>
