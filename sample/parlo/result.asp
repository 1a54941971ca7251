<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Result</title>
<!-- Opened in the pop-up web view when a study item is complete: its links close the pop-up. -->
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
<h1>Result</h1>
<ul>
  <li><a href="/2mgr/close/?data=%7B%22url%22%3A%22%2Fparlo%2Findex.asp%22%7D">Back to start</a></li>
  <li><a href="/2mgr/close/?data=%7B%7D">Close</a></li>
  <li><a href="/2mgr/alert/?data=%7B%22msg%22%3A%22Well%20done%21%22%7D">Say hello</a></li>
</ul>
<p id="out"></p>
</body>
</html>
