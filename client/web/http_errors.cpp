/*
 * Looks up a fixed title and message for an error number and builds the HTML of an error page from
 * two such texts. The lookup scans one constant table that ends with a row numbered 0, and a
 * caller that wants the whole list gets that same table with the same end mark. Page building does
 * not use the table: it takes any two strings, so a caller may pass a row's texts or its own.
 * Escaping is a step of its own that has to come before the page is built, because the page takes
 * its texts unchanged. There is no changing state here, so the functions need no lock and no
 * setup.
 */
#include "client/web/http_errors.h"

namespace {

// The rows follow no numeric order, so a lookup has to scan them. An HTTP status is filed under
// itself plus kHttpStatusErrorBase: 404 is 12100 + 404 = 12504, and 503 is 12603. That keeps
// statuses, which begin here at 12500, clear of the WinINet numbers, which end here at 12171. A
// new row must stand before the closing one, where the scan stops, and needs a number of its own,
// since the first match wins. Its texts go into HTML as they are, so an & or < in them would have
// to be written as an entity.
constexpr HttpErrorEntry kTable[] = {
    {12162, "Cookie Declined", "The server's cookie was declined."},
    {12161, "Cookie Needs Confirmation", "The server's cookie needs to be confirmed before it is accepted."},
    {12151, "Downlevel Server", "The server did not send all the headers that were asked for."},
    {12155, "Header Already Exists", "The header could not be added because it already exists."},
    {12150, "Header Not Found", "The requested header was not found."},
    {12152, "Invalid Server Response", "The server sent a response that could not be understood."},
    {12160, "Not Redirected", "The request was not redirected."},
    {12156, "Redirect Failed",
     "The page could not be redirected.  The server redirected the request too many times or to an address that "
     "could not be used."},
    {12168, "Redirect Needs Comfirmation", "The redirection needs to be confirmed before it is followed."},
    {12047, "Async Thread Failed", "The background thread that handles the request could not be started."},
    {12166, "Bad Auto Proxy Script", "The automatic proxy configuration script has an error."},
    {12022, "Bad Registry Parameter", "A required registry value has a wrong type or an invalid value."},
    {12029, "Cannot Connect", "The attempt to connect to the server failed."},
    {12042, "Change Post Is Not Secure",
     "The form data is about to be sent over a connection that is not secure.  Sending was stopped."},
    {12044, "Client Authentication Certificate Needed", "The server asks for a client certificate."},
    {12046, "Client Authentication Not Setup", "No client certificate is installed on the device."},
    {12030, "Connection Aborted", "The connection with the server was ended."},
    {12031, "Connection Failed", "The connection with the server was reset."},
    {12049, "Dialog Pending", "Another dialog for this request is already open."},
    {12163, "Disconnected", "The device is not connected to a network."},
    {12171, "Security Check Failure", "The request failed a security check."},
    {12054, "Fortezza Login Needed", "The requested resource needs a Fortezza login."},
    {12014, "Incorrect Password", "The user name or password is not correct."},
    {12053, "Insert CD-ROM", "The requested resource is on a CD-ROM that is not in the drive."},
    {12045, "Invalid Certificate Authority",
     "The Certificate Authority that generated the server's certificate is not trusted (included in the device's "
     "root certificate storage)."},
    {12033, "Invalid Proxy Request", "The request to the proxy server is not valid."},
    {12005, "Invalid URL", "The address of the page is not valid."},
    {12028, "Item Not Found", "The requested item was not found."},
    {12015, "Login Failure", "The login attempt failed."},
    {12007, "Name Not Resolved", "The server name could not be resolved."},
    {12023, "No Direct Access", "Direct network access is not possible."},
    {12020, "Not Proxy Request", "The request cannot be made through a proxy server."},
    {12017, "Operation Cancelled", "The operation was cancelled."},
    {12001, "Out Of Handles", "No more handles could be created."},
    {12043, "Post Not Secure", "The form data would be sent over a connection that is not secure."},
    {12008, "Protocol Not Found", "The requested protocol could not be found."},
    {12165, "Proxy Server Unreachable", "The proxy server could not be reached."},
    {12048, "Redirect Scheme Change", "The redirection changes the protocol of the address."},
    {12021, "Registry Value Not Found", "A required registry value could not be found."},
    {12026, "Request Pending", "The request is still pending."},
    {12038, "Certificate Common Name Invalid", "The name on the server's certificate does not match the site."},
    {12037, "Certificate Date Invalid", "The server's certificate has expired or is not yet valid."},
    {12055, "Certificate Errors", "The server's certificate has more than one problem."},
    {12170, "Certificate Revoked", "The server's certificate has been revoked."},
    {12169, "Invalid Certificate", "The server's certificate is not valid."},
    {12157, "Security Channel Error", "A secure connection to the server could not be made."},
    {12164, "Server Unreachable", "The server could not be reached."},
    {12159, "TCP/IP Not Installed", "The TCP/IP protocol is not installed or not working."},
    {12002, "The Page Cannot Be Displayed",
     "The page you are looking for is currently unavailable.  The web site might be experiencing technical "
     "difficulties, or you may need to adjust your browser or network settings."},
    {12167, "Unable to Download Script", "The automatic proxy configuration script could not be downloaded."},
    {12006, "Unrecognized Scheme", "The protocol of the address is not recognized."},
    {12500, "400 Bad Request", "The server could not understand the request."},
    {12501, "401 Authorization Required", "The page needs a user name and password."},
    {12502, "402 Payment Required", "The page needs payment before it is shown."},
    {12503, "403 Forbidden", "The server refused to show the page."},
    {12504, "404 Not Found",
     "The server has not found anything matching the requested URI (Uniform Resource Identifier)."},
    {12505, "405 Bad Method", "The server does not allow this kind of request for the page."},
    {12506, "406 None Acceptable", "The server has no form of the page that the browser can accept."},
    {12507, "407 Proxy Authorization Required", "The proxy server needs a user name and password."},
    {12508, "408 Request Timeout", "The server stopped waiting for the request."},
    {12509, "409 Conflict", "The request conflicts with the current state of the page."},
    {12510, "410 Gone", "The page is no longer available on the server."},
    {12511, "411 Length Required", "The server needs to know the length of the request."},
    {12512, "412 Precondition Failed", "A condition of the request was not met by the server."},
    {12513, "413 Request Too Large", "The request is larger than the server will take."},
    {12514, "414 URI Too Long", "The address of the page is longer than the server will take."},
    {12515, "415 Unsupported Media", "The server does not support the format of the request."},
    {12549, "449 Retry", "The request should be tried again after the needed action."},
    {12600, "500 Server Error", "The server met an error and could not complete the request."},
    {12601, "501 Not Supported", "The server does not support what the request needs."},
    {12602, "502 Bad Gateway", "A gateway or proxy server received a response that was not valid."},
    {12603, "503 Service Unavailable", "The service is not available at the moment.  Try again later."},
    {12604, "504 Gateway Timeout", "A gateway or proxy server did not get a response in time."},
    {12605, "505 Version Not Supported", "The server does not support the HTTP version of the request."},
    {0, nullptr, nullptr},
};

}  // namespace

// Gives the table itself, not a copy: the pointer stays valid for the whole run and must not be
// freed. A walk has to stop at number 0 before it touches the title or message, which are null in
// that row.
const HttpErrorEntry* Http_error_table() { return kTable; }

// 12504 gives the row of status 404, while 12518, for a status 418, has no row and gives null. The
// number 0 gives null too, because the loop ends at the closing row before comparing it.
const HttpErrorEntry* Find_http_error(DWORD number) {
  for (const HttpErrorEntry* entry = kTable; entry->number; ++entry) {
    if (entry->number == number) return entry;
  }
  // Callers have to test for this null before they read a title or message; no default row stands
  // in for an unknown number.
  return nullptr;
}

// Either text may be null and then counts as empty: the headings and the paragraph are still
// written, only with nothing in them. The links at the end are fixed and do not depend on the
// error shown.
std::string Generic_error_page(const char* title, const char* message) {
  // A std::string must not be made from a null pointer, hence the test. Having the title as a
  // string also makes the chain of + below join strings; two bare literals could not be added.
  const std::string t = title ? title : "";
  // The parentheses around the choice of message matter: + binds tighter than ?:, so without them
  // the whole text so far would become the condition.
  return "<html>\r\n<head>\r\n<meta http-equiv=\"OnKey13\" content=\"ida:IDA_REFRESH\">\r\n"
         "<meta http-equiv=\"OnKey10\" content=\"ida:IDA_REFRESH\">\r\n<title>" +
         t + "</title>\r\n</head>\r\n<body>\r\n<h1>" + t +
         "</h1>\r\n<hr noshade=\"3\" width=\"100%\">\r\n<p class=\"alert\">" + (message ? message : "") +
         "</p>\r\n<a href=\"ida:IDA_REFRESH\">Retry loading the page</a>\r\n<br>\r\n"
         "<a href=\"ida:IDA_BACK\">Return to previous page</a>\r\n<br>\r\n"
         "<a href=\"ida:IDA_HOME\">Return to home page</a>\r\n</body>\r\n</html>\r\n";
}

// Meant to run exactly once on a text: a<b becomes a&lt;b, but a second pass would turn that into
// a&amp;lt;b, and the reader would see the entity instead of the sign. Empty text gives empty
// text.
std::string Html_escape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // The result is built in a second string while the input is only read, so the & of an entity
    // just written is not escaped again.
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      // Everything else is copied byte by byte. The bytes of a multi-byte UTF-8 character are all
      // 0x80 or above, so none of them can be mistaken for one of the four signs.
      default: escaped += c;
    }
  }
  return escaped;
}
