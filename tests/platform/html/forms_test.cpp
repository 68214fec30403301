// Forms: collections, control state and the encoded form data set, checked
// against Python's urlencode.
#include "platform/html/forms.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/core/codepage.h"
#include "tests/platform/html/html_test.h"

namespace qx::html {
namespace {

// Each call parses the file afresh, so a test may change its document without touching another's.
// Binary mode hands ParseBytes the file's bytes unaltered.
std::unique_ptr<Document> LoadForm() {
  std::ifstream in(QX_HTML_TEST_DIR "/pages/form.html", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return ParseBytes(text.str());
}

// Prefers the id and falls back to the tag name, so controls without an id show up as "input" in
// the expected lists and the frame as "iframe".
std::vector<std::u16string> Names(const std::vector<Node*>& nodes) {
  std::vector<std::u16string> names;
  for (const Node* n : nodes) names.push_back(n->HasAttr("id") ? n->Attr("id") : n->name);
  return names;
}

TEST(HtmlForms, CollectionsAndFormElementsInOrder) {
  auto document = LoadForm();
  auto forms = Forms(*document);
  ASSERT_EQ(Names(forms), (std::vector<std::u16string>{u"f", u"g"}));
  // This is the list of controls, not of what would be sent: the disabled "off" and buttons nobody
  // pressed are in it, though Base has no entry for them.
  EXPECT_EQ(Names(FormElements(forms[0])),
            (std::vector<std::u16string>{u"who", u"pw", u"input", u"c1", u"c2", u"r1", u"r2", u"go", u"rs", u"bt",
                                         u"map", u"up", u"off", u"input", u"t", u"s", u"m", u"bb", u"outside"}));
  EXPECT_EQ(Names(Frames(*document)), std::vector<std::u16string>{u"iframe"});
  EXPECT_EQ(FormOwner(GetElementById(*document, u"q")), forms[1]);
  EXPECT_EQ(Title(*document), u"Form");
}

TEST(HtmlForms, ControlStateFromMarkupAndScript) {
  auto document = LoadForm();
  auto byId = [&](const char16_t* id) { return GetElementById(*document, id); };
  EXPECT_EQ(GetValue(byId(u"who")), u"Ann Lee");
  EXPECT_EQ(GetValue(byId(u"t")), u"caf\u00e9\ntwo");
  EXPECT_EQ(GetValue(byId(u"c1")), u"on");
  EXPECT_TRUE(GetChecked(byId(u"c1")));
  EXPECT_FALSE(GetChecked(byId(u"r1")));
  // Indexes count from zero: 1 is the second option, whose value is "Two words", and 2, set
  // further down, is the one with value "3".
  EXPECT_EQ(GetSelectedIndex(byId(u"s")), 1);
  EXPECT_EQ(GetValue(byId(u"s")), u"Two words");
  EXPECT_EQ(MaxLength(byId(u"who")), 8);
  EXPECT_EQ(MaxLength(byId(u"pw")), -1);
  EXPECT_TRUE(IsDisabled(byId(u"off")));
  // A script's value is not cut to maxlength; only typing is.
  SetValue(byId(u"who"), u"a much longer name");
  EXPECT_EQ(GetValue(byId(u"who")), u"a much longer name");
  // r1 and r2 share the name "r", so checking one must clear the other.
  SetChecked(byId(u"r1"), true);
  EXPECT_FALSE(GetChecked(byId(u"r2")));
  SetSelectedIndex(byId(u"s"), 2);
  EXPECT_EQ(GetValue(byId(u"s")), u"3");
  // Undoes all three kinds of change made above: the text, the radio choice and the selected
  // option go back to what the markup gave.
  ResetForm(Forms(*document)[0]);
  EXPECT_EQ(GetValue(byId(u"who")), u"Ann Lee");
  EXPECT_TRUE(GetChecked(byId(u"r2")));
  EXPECT_EQ(GetSelectedIndex(byId(u"s")), 1);
}

// The file a form uploads is the person's choice in the file dialog: the
// markup's value is not, a script's is not (it may only clear the choice),
// and neither is the value a text field had before it became a file field.
TEST(HtmlForms, AFileFieldHoldsOnlyThePersonsChoice) {
  auto document = ParseText(u"<form><input type=file name=f id=f value='\\Windows\\secret.txt'>"
                            u"<input name=t id=t></form>");
  InitFormState(*document);
  Node* file = GetElementById(*document, u"f");
  Node* text = GetElementById(*document, u"t");
  EXPECT_EQ(GetValue(file), u"");
  SetValue(file, u"\\Windows\\secret.txt");
  EXPECT_EQ(GetValue(file), u"");
  // The field still takes text here; it is the change of type on the next line that must drop the
  // value, or a script could name a file to upload.
  SetValue(text, u"\\Windows\\secret.txt");
  text->SetAttr("type", u"file");
  EXPECT_EQ(GetValue(text), u"");
  ChooseFile(file, u"\\My Documents\\a.txt");
  // With a choice already made, a script's path must leave it standing rather than replace or
  // clear it.
  SetValue(file, u"\\Windows\\secret.txt");
  EXPECT_EQ(GetValue(file), u"\\My Documents\\a.txt");
  // Both fields give an entry, even the one without a choice, whose value is empty.
  auto entries = FormDataSet(Forms(*document)[0], nullptr);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].value, u"\\My Documents\\a.txt");
  EXPECT_TRUE(entries[0].file);
  EXPECT_EQ(entries[1].value, u"");
  SetValue(file, u"");
  EXPECT_EQ(GetValue(file), u"");
  // The script has just cleared the field, so a new choice is needed for the reset to have
  // something to clear.
  ChooseFile(file, u"\\My Documents\\a.txt");
  ResetForm(Forms(*document)[0]);
  EXPECT_EQ(GetValue(file), u"");
}

struct SubmitCase {
  // Becomes the suffix of the test's name, where googletest takes only letters, digits and
  // underscores, and no duplicates.
  const char* name;
  const char16_t* submitter;                 // id, or null
  std::function<void(Document&)> change;     // what the person did first
  std::vector<std::pair<std::string, std::string>> expected;  // the successful controls
};

class HtmlSubmits : public ::testing::TestWithParam<SubmitCase> {};

// The controls every submission of the fixture carries unchanged.
std::vector<std::pair<std::string, std::string>> Base(std::vector<std::pair<std::string, std::string>> middle,
                                                     std::vector<std::pair<std::string, std::string>> tail = {}) {
  // Order matters, since the encoded strings are compared whole. The middle pairs go between "c1"
  // and "t", the tail between the last "m" and "outside"; NoSubmitter thus expects 4 + 2 + 4 + 1 =
  // 11 pairs.
  std::vector<std::pair<std::string, std::string>> all{{"who", "Ann Lee"}, {"pw", "s&cret"}, {"h", "x=1"},
                                                       {"c1", "on"}};
  all.insert(all.end(), middle.begin(), middle.end());
  // The text area's line break, a lone \n in GetValue, is sent as \r\n. The list "m" gives one
  // pair for each selected option.
  std::vector<std::pair<std::string, std::string>> rest{
      {"t", "caf\xC3\xA9\r\ntwo"}, {"s", "Two words"}, {"m", "a"}, {"m", "c!"}};
  all.insert(all.end(), rest.begin(), rest.end());
  all.insert(all.end(), tail.begin(), tail.end());
  all.push_back({"outside", "o"});
  return all;
}

TEST_P(HtmlSubmits, EncodeAsPythonDoes) {
  const SubmitCase& c = GetParam();
  auto document = LoadForm();
  // An empty std::function tests false, so a case with a null change submits the form as loaded.
  if (c.change) c.change(*document);
  const Node* submitter = c.submitter ? GetElementById(*document, c.submitter) : nullptr;
  // The point 3, 4 is passed in every case, but only the image button may turn it into pairs,
  // map.x=3 and map.y=4.
  FormSubmission submission = BuildSubmission(Forms(*document)[0], submitter, 3, 4);
  EXPECT_EQ(submission.method, u"POST");
  EXPECT_EQ(submission.action, u"/submit");
  EXPECT_EQ(submission.target, u"result");
  std::string expected = PythonUrlencode(c.expected, "utf-8");
  // Base never returns an empty list, so an empty string can only mean that Python gave no
  // reference.
  if (expected.empty()) GTEST_FAIL() << "/usr/bin/python3 (Debian python3) did not run: no reference encoding";
  EXPECT_EQ(submission.data, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, HtmlSubmits,
    ::testing::Values(
        SubmitCase{"NoSubmitter", nullptr, nullptr, Base({{"r", "b"}, {"up", ""}})},
        SubmitCase{"SubmitButton", u"go", nullptr, Base({{"r", "b"}, {"go", "Send"}, {"up", ""}})},
        SubmitCase{"ImageButton", u"map", nullptr, Base({{"r", "b"}, {"map.x", "3"}, {"map.y", "4"}, {"up", ""}})},
        SubmitCase{"ButtonElement", u"bb", nullptr, Base({{"r", "b"}, {"up", ""}}, {{"bb", "pressed"}})},
        SubmitCase{"CheckboxAndRadio", nullptr,
                   [](Document& d) {
                     // Checking c2 adds a pair, while checking r1 replaces r=b by r=a.
                     SetChecked(GetElementById(d, u"c2"), true);
                     SetChecked(GetElementById(d, u"r1"), true);
                   },
                   Base({{"c2", "yes"}, {"r", "a"}, {"up", ""}})},
        SubmitCase{"TextValues", nullptr,
                   [](Document& d) {
                     SetValue(GetElementById(d, u"who"), u"x & y = z%");
                     ChooseFile(GetElementById(d, u"up"), u"C:\\My File.txt");
                   },
                   [] {
                     auto all = Base({{"r", "b"}, {"up", "C:\\My File.txt"}});
                     // Base puts "who" first, so index 0 is its pair; changing it in place keeps
                     // the order.
                     all[0].second = "x & y = z%";
                     return all;
                   }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlForms, EncodingFollowsTheDocumentsCodePage) {
  std::vector<FormEntry> entries{{u"n", u"caf\u00e9 \u20ac \u4e2d"}};
  // The euro sign takes three bytes in UTF-8 but the single byte 80 in code page 1252. Spaces
  // become plus signs in both. U+4E2D is 20013 in decimal, hence the reference &#20013; below,
  // itself percent-encoded.
  EXPECT_EQ(UrlEncodeForm(entries, 65001), "n=caf%C3%A9+%E2%82%AC+%E4%B8%AD");
  // 1252 lacks the CJK character: it goes as a character reference.
  EXPECT_EQ(UrlEncodeForm(entries, 1252), "n=caf%E9+%80+%26%2320013%3B");
  // The asterisk stays and the tilde is escaped, the reverse of Python's urlencode, so
  // PythonUrlencode cannot supply this expectation. An empty value keeps its equals sign.
  EXPECT_EQ(UrlEncodeForm({{u"a*b-c._d~", u""}}, 65001), "a*b-c._d%7E=");
}

TEST(HtmlForms, GetFormCarriesItsMethodAndAction) {
  auto document = LoadForm();
  FormSubmission submission = BuildSubmission(Forms(*document)[1], nullptr);
  EXPECT_EQ(submission.method, u"GET");
  // The action stays bare even for GET: the query, q=a+b, is found only in data.
  EXPECT_EQ(submission.action, u"/get");
  EXPECT_EQ(submission.data, PythonUrlencode({{"q", "a b"}}, "utf-8"));
}

}  // namespace
}  // namespace qx::html
