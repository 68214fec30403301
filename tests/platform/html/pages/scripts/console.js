// The console's function keys: F1 to F24 set the key field, Enter the OK
// code, and either submits the form.
function setFKey(n) {
  document.forms.mainForm.elements["~FKey"].value = "F" + n;
  document.forms.mainForm.submit();
}
function setOkCodeEnter() {
  document.forms[0].elements["~OkCode"].value = "ENTER";
  document.forms.mainForm.submit();
}
function processKeyEvent(e) {
  var k = e.keyCode;
  if (k >= 112 && k <= 135) {
    setFKey(k - 111);
    return false;
  }
  if (k == 13) {
    setOkCodeEnter();
    return false;
  }
  return true;
}
