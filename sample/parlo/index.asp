<!DOCTYPE html>
<html>
<head><meta charset="utf-8"><title>Parlo</title>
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
<h1>Parlo</h1>
<ul>
  <li><a href="/2mgr/getappver/?data=%7B%22refunc%22%3A%22onVer%22%7D">App version</a></li>
  <li><a href="/2mgr/setdata/?data=%7B%22userinfo%22%3A%22uid%3Ddemo%26sessionid%3Ds1%22%2C%22nickname%22%3A%22Minji%22%7D">Save my data</a></li>
  <li><a href="/2mgr/getdata/?data=%7B%22item%22%3A%22nickname%22%2C%22refunc%22%3A%22onData%22%7D">Read my data</a></li>
  <li><a href="/2mgr/alert/?data=%7B%22msg%22%3A%22Welcome%20to%20Parlo%21%22%2C%22okfunc%22%3A%22onAlertOk%22%2C%22okparams%22%3A%22hello%2Cworld%22%7D">Say hello</a></li>
  <li><a href="/2mgr/confirm/?data=%7B%22msg%22%3A%22Start%20today%27s%20pick%3F%22%2C%22okfunc%22%3A%22onYes%22%2C%22okparams%22%3A%22go%22%2C%22cancelfunc%22%3A%22onNo%22%7D">Ask first</a></li>
  <li><a href="/2mgr/lang/?data=%7B%22lang%22%3A%22en%22%7D">English</a></li>
  <li><a href="/2mgr/lang/?data=%7B%22lang%22%3A%22ko%22%7D">Korean</a></li>
  <li><a href="/2mgr/lang/?data=%7B%22lang%22%3A%22vi%22%7D">Vietnamese</a></li>
  <li><a href="/2mgr/getpncode/?data=%7B%22refunc%22%3A%22onToken%22%7D">Push token</a></li>
  <li><a href="/2mgr/browser/?data=%7B%22url%22%3A%22https%3A%2F%2Fexample.org%2Fhelp%22%7D">Help site</a></li>
  <li><a href="/2mgr/gotoupdate/?data=%7B%7D">Update the app</a></li>
  <li><a href="/2mgr/changephoto/?data=%7B%22mode%22%3A0%2C%22idx%22%3A%221%22%2C%22refunc%22%3A%22onPhoto%22%7D">Change photo</a></li>
  <li><a href="/2mgr/viewactivity/?data=%7B%22idx%22%3A%221%22%2C%22stepidx%22%3A%221%22%2C%22courseidx%22%3A%221%22%2C%22pickidx%22%3A%221%22%2C%22sessionid%22%3A%22s1%22%2C%22lang%22%3A%22en%22%7D">Today's pick</a></li>
  <li><a href="/2mgr/viewactivity/?data=%7B%22idx%22%3A%222%22%2C%22stepidx%22%3A%221%22%2C%22courseidx%22%3A%221%22%2C%22pickidx%22%3A%222%22%2C%22sessionid%22%3A%22s1%22%2C%22lang%22%3A%22en%22%7D">Reading and listening</a></li>
  <li><a href="/2mgr/viewactivity/?data=%7B%22idx%22%3A%223%22%2C%22stepidx%22%3A%221%22%2C%22courseidx%22%3A%221%22%2C%22pickidx%22%3A%223%22%2C%22sessionid%22%3A%22s1%22%2C%22lang%22%3A%22en%22%7D">Practice</a></li>
  <li><a href="/2mgr/viewactivity/?data=%7B%22idx%22%3A%22999%22%2C%22stepidx%22%3A%221%22%2C%22courseidx%22%3A%221%22%2C%22pickidx%22%3A%221%22%7D">Missing pick</a></li>
  <li><a href="/2mgr/viewcliping/?data=%7B%22idx%22%3A%221%22%2C%22type%22%3A%22p%22%2C%22clickidx%22%3A%220%22%7D">My clippings</a></li>
  <li><a href="/2mgr/viewmustdo/?data=%7B%22idx%22%3A%221%22%2C%22type%22%3A%22m%22%7D">Must do</a></li>
  <li><a href="/parlo/results.asp">Results</a></li>
  <li><a href="/parlo/login.asp">Log in</a></li>
</ul>
<p id="out"></p>
</body>
</html>
