var x = new XMLHttpRequest(); x.open('GET', '/data.txt'); x.onload = function () { document.title = x.responseText; }; x.send();
var s = new XMLHttpRequest(); s.open('POST', 'https://fuzz.test/sync.missing', false);
try { s.send('a=1'); } catch (e) {}
document.body.innerHTML += '<link rel=stylesheet href=/a.css><style>@import url(b.css);</style><img src=/i.gif>'
  + '<iframe src=/frame.html></iframe><script src=/s.js></script>';
var f = document.createElement('iframe'); f.src = 'http://other.fuzz.test/x.html'; document.body.appendChild(f);
