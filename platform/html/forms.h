// Forms and their controls: collections, control state as scripts read and
// write it, and the form data set of a submission (HTML's successful
// controls, urlencoded).
#pragma once

#include <string>
#include <vector>

#include "platform/html/document.h"

namespace qx::html {

// Control state from the markup (checked, selected, radio groups); run once
// after a parse.
void InitFormState(Document& document);
// The same for the controls in a subtree the page's script made.
void InitControlState(Node* root);

std::vector<Node*> Forms(const Document& document);
// The frame and iframe elements in document order.
std::vector<Node*> Frames(const Document& document);
// The form a control belongs to: its form="" attribute's form, else the
// nearest form ancestor; null for none.
Node* FormOwner(const Node* control);
// The listed controls (input, select, textarea, button, fieldset, object,
// output) owned by the form, in document order.
std::vector<Node*> FormElements(const Node* form);

// An input's type in lower case; a missing or unknown type is "text".
std::u16string InputType(const Node* input);
bool IsTextField(const Node* element);  // text, password inputs and textareas
bool IsFileInput(const Node* element);

// A file input's value is the file the person chose in the file dialog and
// nothing else: its value attribute is ignored, and a script (or a host)
// setting its value may only clear it, since the submission uploads that
// file.
void ChooseFile(Node* control, const std::u16string& path);

std::u16string GetValue(const Node* control);
// As a script sets it: no maxlength cut (HTML's rule: only typing is cut).
void SetValue(Node* control, const std::u16string& value);
bool GetChecked(const Node* control);
// Checking a radio button clears the others of its group.
void SetChecked(Node* control, bool checked);
std::vector<Node*> Options(const Node* select);
long GetSelectedIndex(const Node* select);
void SetSelectedIndex(Node* select, long index);
bool IsDisabled(const Node* control);
long MaxLength(const Node* control);  // -1 when none
// The element's tabIndex: the attribute when it is an integer, else 0 for
// a focusable element and -1 for any other.
long TabIndex(const Node* element);
// Restores every control of the form to its markup state.
void ResetForm(Node* form);

struct FormEntry {
  std::u16string name;
  std::u16string value;  // a file control's: the file the person chose, empty for none
  bool file = false;
};

// The form data set: the successful controls in order. `submitter` is the
// button (or image) that submits, or null; an image adds name.x and name.y
// from the click point.
std::vector<FormEntry> FormDataSet(const Node* form, const Node* submitter, int imageX = 0, int imageY = 0);

// application/x-www-form-urlencoded in the document's code page (a file
// control gives its value, the path chosen): letters,
// digits and *-._ as they are, space as '+', the rest as %XX; characters
// the code page lacks go as &#N; first.
std::string UrlEncodeForm(const std::vector<FormEntry>& entries, unsigned codePage);

// multipart/form-data: each entry a part in the document's code page, a
// file control's part carrying the file's bytes (its name only, without
// the folders). The boundary is chosen so that no part holds it. False
// when a chosen file cannot be read or is larger than kMaxUploadBytes:
// nothing is sent then, rather than a form missing its file.
inline constexpr unsigned long kMaxUploadBytes = 16ul * 1024 * 1024;
bool MultipartEncodeForm(const std::vector<FormEntry>& entries, unsigned codePage, std::string& boundary,
                         std::string& body);

struct FormSubmission {
  std::u16string method;  // "GET" or "POST"
  std::u16string action;  // as written (the document's URL when empty)
  std::u16string target;
  // application/x-www-form-urlencoded, or multipart/form-data with its
  // boundary when a POST form's enctype asks for it.
  std::u16string contentType = u"application/x-www-form-urlencoded";
  std::string data;  // the encoded form data set
  bool ok = true;    // false when a file to send could not be read
};
FormSubmission BuildSubmission(const Node* form, const Node* submitter, int imageX = 0, int imageY = 0);

}  // namespace qx::html
