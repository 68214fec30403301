// InternetErrorDlg: the credentials dialog for 401 and 407 answers, the
// certificate dialog for certificate errors, and the fixed answers the
// callers rely on for other errors. Both dialogs are ordinary dialog
// templates of the ui module, so they show on every display and are driven
// by automation in tests.
#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/core/codepage.h"
#include "platform/inet/internet.h"
#include "platform/loader/resource_writer.h"
#include "platform/ui/dialog.h"

namespace qx::inet {
namespace {

// Turns a failed request into the error code its caller should act on, asking the user where a
// dialog can help. InternetErrorDlg first uses up an answer queued beforehand, then settles the
// cases that need no dialog, and otherwise calls AskCredentials or AskAboutCertificate. These copy
// what they need from the request under its lock, run a Form with their dialog procedure while
// holding no lock, and store the result under the lock again. Each outcome passes through Record,
// so TakeErrorDialogs also reports calls that showed nothing. Queued answers and records share one
// mutex.
struct ErrorDialogs {
  std::mutex lock;
  std::deque<DWORD> answers;
  std::vector<ErrorDialogRecord> records;
};

// Made on first use and never destroyed, so it works however late in process exit it is called.
ErrorDialogs& D() {
  static auto* dialogs = new ErrorDialogs;
  return *dialogs;
}

// Takes the lock itself, and std::mutex is not recursive, so a caller must have released it.
DWORD Record(DWORD error, DWORD flags, DWORD answer, bool shown) {
  ErrorDialogs& d = D();
  std::lock_guard<std::mutex> hold(d.lock);
  d.records.push_back({error, flags, answer, shown});
  return answer;
}

// A dialog template written in code, in dialog units.
class Form {
 public:
  Form(const char16_t* caption, int cx, int cy) {
    t_.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t_.cx = static_cast<SHORT>(cx);
    t_.cy = static_cast<SHORT>(cy);
    t_.caption = caption;
    t_.hasFont = true;
    t_.pointSize = 8;
    t_.typeface = u"Tahoma";
  }
  // kind: 0x80 button, 0x81 edit, 0x82 static.
  Form& Add(WORD kind, int id, const std::u16string& text, DWORD style, int x, int y, int cx, int cy) {
    qx::resource::DialogControl c;
    c.id = static_cast<WORD>(id);  // -1 is a label nobody addresses
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = static_cast<SHORT>(x);
    c.y = static_cast<SHORT>(y);
    c.cx = static_cast<SHORT>(cx);
    c.cy = static_cast<SHORT>(cy);
    c.windowClass.kind = qx::resource::TemplateName::Ordinal;
    c.windowClass.ordinal = kind;
    c.title.kind = qx::resource::TemplateName::Text;
    c.title.text = text;
    t_.controls.push_back(std::move(c));
    return *this;
  }
  Form& Label(int id, const std::u16string& text, int x, int y, int cx, int cy) {
    // SS_NOPREFIX shows an ampersand in a realm or certificate name as it is instead of
    // underlining the next letter.
    return Add(0x82, id, text, SS_LEFT | SS_NOPREFIX, x, y, cx, cy);
  }
  // A template that can't be encoded gives -1, as DialogBoxIndirectParamW does on failure. Both
  // callers test for their one accepting button, so they take either as a refusal. bytes must live
  // until the modal call returns.
  INT_PTR Run(HWND owner, DLGPROC proc, LPARAM param) {
    std::vector<BYTE> bytes;
    std::string error;
    if (!qx::resource::EncodeDialogTemplate(t_, bytes, error)) return -1;
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner, proc, param);
  }

 private:
  qx::resource::DialogTemplate t_;
};

constexpr WORD kButton = 0x80, kEdit = 0x81;
constexpr int kNameLimit = 255;

struct Credentials {
  std::u16string site, user, password;
};

// Text is cut at 255 characters, the limit EM_LIMITTEXT also sets on both fields.
std::u16string ItemText(HWND dialog, int id) {
  WCHAR buffer[kNameLimit + 1] = {};
  GetDlgItemTextW(dialog, id, buffer, kNameLimit + 1);
  return buffer;
}

// The lParam of WM_INITDIALOG points to a Credentials on the stack of AskCredentials, which
// outlives the modal dialog; DWL_USER keeps it for later messages. Cancel writes nothing back.
INT_PTR CredentialsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<Credentials*>(GetWindowLongPtrW(dialog, DWL_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWL_USER, lParam);
      // c was read before the pointer was stored, so it has to be set for this message too.
      c = reinterpret_cast<Credentials*>(lParam);
      SetDlgItemTextW(dialog, kDialogSiteText, c->site.c_str());
      SetDlgItemTextW(dialog, kDialogUserName, c->user.c_str());
      SendDlgItemMessageW(dialog, kDialogUserName, EM_LIMITTEXT, kNameLimit, 0);
      SendDlgItemMessageW(dialog, kDialogPassword, EM_LIMITTEXT, kNameLimit, 0);
      // A known user name leaves the password to type. Returning FALSE keeps the dialog manager
      // from moving the focus itself.
      SetFocus(GetDlgItem(dialog, c->user.empty() ? kDialogUserName : kDialogPassword));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        c->user = ItemText(dialog, kDialogUserName);
        c->password = ItemText(dialog, kDialogPassword);
        EndDialog(dialog, IDOK);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CertificateProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // With the focus on No, Enter refuses. Escape and the close box send IDCANCEL, which ends as
    // IDNO too, so IDYES is the one accepting result.
    SetFocus(GetDlgItem(dialog, IDNO));
    return FALSE;
  }
  if (message == WM_COMMAND) {
    WORD id = LOWORD(wParam);
    if (id == IDYES) EndDialog(dialog, IDYES);
    if (id == IDNO || id == IDCANCEL) EndDialog(dialog, IDNO);
    return TRUE;
  }
  return FALSE;
}

// The realm an authentication challenge names, or empty.
std::u16string Realm(const ResponseHead& head, bool proxy) {
  auto challenge = FieldValue(head.fields, proxy ? "Proxy-Authenticate" : "WWW-Authenticate");
  if (!challenge) return u"";
  size_t at = challenge->find("realm=\"");
  if (at == std::string_view::npos) return u"";
  // Skips the seven characters of the key, the equals sign and the opening quote. In Basic
  // realm="Files" the search gives 6, the rest starts at 13, and cutting at the next quote leaves
  // Files. Without a closing quote the whole rest is taken.
  std::string_view rest = challenge->substr(at + 7);
  return WidenUtf8(std::string(rest.substr(0, rest.find('"'))));
}

DWORD AskCredentials(HWND owner, Request& request) {
  Credentials c;
  bool proxy;
  {
    std::lock_guard<std::mutex> hold(request.lock);
    // A 407 comes from the proxy; any other status is taken as the site's. The choice is kept
    // until the answer is stored, so it goes to the pair the user was asked about even if head has
    // changed by then.
    proxy = request.head.status == 407;
    auto connect = std::static_pointer_cast<Connect>(request.parent);
    std::u16string realm = Realm(request.head, proxy);
    c.site = (proxy ? u"Proxy for " : u"Site: ") + connect->server + (realm.empty() ? u"" : u"\r\nRealm: " + realm);
    c.user = proxy ? request.proxyUserName : request.userName;
  }
  Form form(kCredentialsCaption, 120, 104);
  form.Label(kDialogSiteText, u"", 4, 4, 112, 20)
      .Label(-1, u"User name:", 4, 28, 112, 10)
      .Add(kEdit, kDialogUserName, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 38, 112, 12)
      .Label(-1, u"Password:", 4, 54, 112, 10)
      .Add(kEdit, kDialogPassword, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 4, 64, 112, 12)
      .Add(kButton, IDOK, u"OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 14, 84, 44, 14)
      .Add(kButton, IDCANCEL, u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 62, 84, 44, 14);
  if (form.Run(owner, CredentialsProc, reinterpret_cast<LPARAM>(&c)) != IDOK) return ERROR_CANCELLED;
  std::lock_guard<std::mutex> hold(request.lock);
  (proxy ? request.proxyUserName : request.userName) = c.user;
  (proxy ? request.proxyPassword : request.password) = c.password;
  return ERROR_INTERNET_FORCE_RETRY;
}

// One line for each problem of the certificate.
std::u16string Problems(DWORD problems, int& lines) {
  std::u16string text;
  lines = 0;
  auto add = [&](DWORD bit, const char16_t* line) {
    if (!(problems & bit)) return;
    text += (text.empty() ? u"" : u"\r\n") + std::u16string(line);
    ++lines;
  };
  add(kCertAuthority, u"Not issued by a trusted authority.");
  add(kCertDate, u"Expired or not yet valid.");
  add(kCertName, u"Not issued for this site's name.");
  add(kCertRevoked, u"Revoked by its issuer.");
  add(kCertOther, u"Not a valid certificate.");
  return text;
}

// The fingerprint as a person reads it: pairs the label can wrap between.
std::u16string SpacedPairs(const std::string& fingerprint) {
  std::u16string text = WidenUtf8(fingerprint);
  std::replace(text.begin(), text.end(), u':', u' ');
  return text;
}

DWORD AskAboutCertificate(HWND owner, Request& request, DWORD flags) {
  CertificateInfo c;
  {
    std::lock_guard<std::mutex> hold(request.lock);
    c = request.certificate;
  }
  if (!c.present) return ERROR_CANCELLED;
  // The device's 240 by 320 screen takes about 130 by 160 dialog units
  // below the caption: names take a second line only while that still fits.
  constexpr int kLineChars = 36, kMostHeight = 160;
  int problemLines = 0;
  std::u16string problems = Problems(c.problems, problemLines);
  // Counts UTF-8 bytes, not characters, so a name with accented letters can get its second line a
  // little early.
  auto linesOf = [&](const std::string& text) { return text.size() > kLineChars ? 2 : 1; };
  int subjectLines = linesOf(c.subject), issuerLines = linesOf(c.issuer);
  // Must match the layout below: 8 for margin and gap, the problems, 10 plus its lines for each
  // name, 10 for each date, 26 for the fingerprint, 30 for question, buttons and margin. Three
  // problems and two long names give 8+24+20+32+20+26+30 = 160, which fits. A fourth gives 168, so
  // both names drop to one line and the height is 152. All five with one-line names come to 160
  // again.
  auto height = [&] { return 8 + 8 * problemLines + 2 * 10 + 8 * (subjectLines + issuerLines) + 2 * 10 + 26 + 30; };
  if (height() > kMostHeight) subjectLines = issuerLines = 1;
  Form form(kCertificateCaption, 130, height());
  int y = 4;
  form.Label(kDialogProblemText, problems, 4, y, 122, 8 * problemLines);
  y += 8 * problemLines + 4;
  const struct {
    const char16_t* label;
    int id;
    std::u16string value;
    int lines;  // 0: beside its label
  } rows[] = {{u"Issued to:", kDialogSubject, WidenUtf8(c.subject), subjectLines},
              {u"Issued by:", kDialogIssuer, WidenUtf8(c.issuer), issuerLines},
              {u"Valid from:", kDialogValidFrom, WidenUtf8(c.validFrom), 0},
              {u"Valid to:", kDialogValidTo, WidenUtf8(c.validTo), 0},
              {u"Fingerprint:", kDialogFingerprint, SpacedPairs(c.fingerprint), 2}};
  for (const auto& row : rows) {
    if (row.lines == 0) {
      form.Label(-1, row.label, 4, y, 40, 8).Label(row.id, row.value, 46, y, 80, 8);
      y += 10;
    } else {
      form.Label(-1, row.label, 4, y, 122, 8).Label(row.id, row.value, 8, y + 8, 118, 8 * row.lines);
      y += 8 + 8 * row.lines + 2;
    }
  }
  form.Label(-1, u"Do you want to proceed?", 4, y, 122, 8)
      .Add(kButton, IDYES, u"&Yes", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 19, y + 12, 44, 14)
      .Add(kButton, IDNO, u"&No", WS_TABSTOP | BS_DEFPUSHBUTTON, 67, y + 12, 44, 14);
  if (form.Run(owner, CertificateProc, 0) != IDYES) return ERROR_CANCELLED;
  // Uses the copy taken before the dialog, so the certificate accepted is the one the user was
  // shown, even if the request has met another since.
  AcceptCertificate(c.host, c.keyId);
  // With this flag the request itself also ignores these kinds of certificate error from now on.
  // The bits are added, so flags set earlier stay.
  if (flags & FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS) {
    std::lock_guard<std::mutex> hold(request.lock);
    request.securityFlags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                             SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_REVOCATION |
                             SECURITY_FLAG_IGNORE_WRONG_USAGE;
  }
  return ERROR_INTERNET_FORCE_RETRY;
}

bool IsCertificateError(DWORD error) {
  return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
         error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_ERRORS ||
         error == ERROR_INTERNET_SEC_CERT_NO_REV || error == ERROR_INTERNET_SEC_CERT_REV_FAILED;
}

}  // namespace

// Answers are used up in the order queued, one for each InternetErrorDlg call, whatever error that
// call brings.
void QueueErrorDialogAnswer(DWORD answer) {
  ErrorDialogs& d = D();
  std::lock_guard<std::mutex> hold(d.lock);
  d.answers.push_back(answer);
}

std::vector<ErrorDialogRecord> TakeErrorDialogs() {
  ErrorDialogs& d = D();
  std::lock_guard<std::mutex> hold(d.lock);
  return std::exchange(d.records, {});
}

void ResetErrorDialogsForTest() {
  ErrorDialogs& d = D();
  std::lock_guard<std::mutex> hold(d.lock);
  d.answers.clear();
  d.records.clear();
}

}  // namespace qx::inet

DWORD InternetErrorDlg(HWND window, HINTERNET requestHandle, DWORD error, DWORD flags, LPVOID*) {
  using namespace qx::inet;
  {
    ErrorDialogs& d = D();
    std::unique_lock<std::mutex> hold(d.lock);
    if (!d.answers.empty()) {
      DWORD answer = d.answers.front();
      d.answers.pop_front();
      // Record locks the same mutex, so it has to be free by then.
      hold.unlock();
      return Record(error, flags, answer, false);
    }
  }
  auto request = std::dynamic_pointer_cast<Request>(qx::LookupHandle(requestHandle));
  // A request can succeed as a transfer and still bring a refusal. With this flag a 401 or 407
  // becomes a password error, and that changed error is what gets recorded.
  if ((flags & FLAGS_ERROR_UI_FILTER_FOR_ERRORS) && request && error == ERROR_SUCCESS) {
    std::lock_guard<std::mutex> hold(request->lock);
    if (request->head.status == 401 || request->head.status == 407) error = ERROR_INTERNET_INCORRECT_PASSWORD;
  }
  if (error == ERROR_SUCCESS) return Record(error, flags, ERROR_SUCCESS, false);
  // A name that did not resolve is tried again by the caller, without a dialog.
  if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) return Record(error, flags, ERROR_INVALID_HANDLE, false);
  const bool dialog = request && !(flags & FLAGS_ERROR_UI_FLAGS_NO_UI) &&
                      (error == ERROR_INTERNET_INCORRECT_PASSWORD || IsCertificateError(error));
  // Reached by a handle that is no request, by a caller that forbids UI, and by errors neither
  // dialog deals with.
  if (!dialog) return Record(error, flags, ERROR_CANCELLED, false);
  DWORD answer = error == ERROR_INTERNET_INCORRECT_PASSWORD ? AskCredentials(window, *request)
                                                             : AskAboutCertificate(window, *request, flags);
  return Record(error, flags, answer, true);
}
