<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Logged in</title>
<script>
function onVer(v) { document.getElementById('out').textContent = 'version ' + v; }
function onData(v) { document.getElementById('out').textContent = 'stored: ' + v; }
function onToken(t, os) { document.getElementById('out').textContent = 'token ' + t + ' on ' + os; }
function onAlertOk(a, b) { document.getElementById('out').textContent = 'alert closed ' + a + ' ' + b; }
function onYes(p) { document.getElementById('out').textContent = 'yes ' + p; }
function onNo() { document.getElementById('out').textContent = 'no'; }
</script>
</head>
<body>
<h1>Logged in</h1>
<ul>
  <li><a href="/parlo/index.asp">Start page</a></li>
</ul>
<p id="out"></p>
</body>
</html>
