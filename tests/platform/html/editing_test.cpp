// Focus, tab order and the editing keys.
#include "platform/html/editing.h"

#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/html/forms.h"
#include "platform/window/window.h"

namespace qx::html {
namespace {

// Reduces nodes to their id attributes, so that an expected order can be written as a list of
// names and a mismatch prints readably.
std::vector<std::u16string> Ids(const std::vector<Node*>& nodes) {
  std::vector<std::u16string> ids;
  for (const Node* n : nodes) ids.push_back(n->Attr("id"));
  return ids;
}

// A page and the ids of its tab stops in the order Tab should visit them. Elements that are left
// out of the order are simply absent from the list.
struct TabCase {
  const char* name;
  const char16_t* page;
  std::vector<std::u16string> order;
};

// Each case checks the order twice: as TabOrder lists it, and as repeated Tab keys walk it.
class HtmlTabOrder : public ::testing::TestWithParam<TabCase> {};

TEST_P(HtmlTabOrder, VisitsTheFieldsInOrderAndWraps) {
  auto document = ParseText(GetParam().page);
  EXPECT_EQ(Ids(TabOrder(*document)), GetParam().order);
  // Tab walks the order and wraps to the first; Shift-Tab walks it back.
  std::vector<std::u16string> forward, backward;
  // Nothing has been focused yet, so the first Tab must land on the first stop of the order.
  Action action;
  // One press more than there are stops, to see the wrap: for a, l, t the four presses should
  // visit a, l, t, a.
  for (size_t i = 0; i < GetParam().order.size() + 1; ++i) {
    // A Tab that moves nothing returns false and ends the walk. With a single stop, the second
    // press does this.
    if (!HandleKey(*document, VK_TAB, false, action)) break;
    forward.push_back(document->activeElement->Attr("id"));
  }
  std::vector<std::u16string> expected = GetParam().order;
  // The wrap is expected only where there is another stop to come from. For the one-field page the
  // walk is just "only", with no second visit.
  if (expected.size() > 1) expected.push_back(expected.front());
  EXPECT_EQ(forward, expected);
  // After the wrap the focus is on the first stop, so one Shift-Tab must wrap the other way, to
  // the last. This relies on the state the loop above left.
  if (GetParam().order.size() > 1) {
    ASSERT_TRUE(HandleKey(*document, VK_TAB, true, action));
    EXPECT_EQ(document->activeElement->Attr("id"), GetParam().order.back());
  }
}

// Positive tabindex values come first in rising order, with ties in document order, then the rest:
// tabindex 1 is c, 2 is b and d, and a and e follow. A radio group gives one stop, its checked
// button or else its first. A disabled fieldset takes its fields out too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTabOrder,
    ::testing::Values(
        TabCase{"DocumentOrder", u"<input id=a><a id=l href=x>l</a><a id=n>no href</a><textarea id=t></textarea>",
                {u"a", u"l", u"t"}},
        TabCase{"PositiveFirstThenZero",
                u"<input id=a><input id=b tabindex=2><input id=c tabindex=1><input id=d tabindex=2><input id=e>",
                {u"c", u"b", u"d", u"a", u"e"}},
        TabCase{"MinusOneAndDisabledAndHiddenLeftOut",
                u"<input id=a tabindex=-1><input id=b disabled><input id=c type=hidden><select id=s></select>"
                u"<fieldset disabled><input id=f></fieldset><button id=bt>b</button>",
                {u"s", u"bt"}},
        TabCase{"RadioGroupNoneChecked",
                u"<input type=radio name=r id=r1><input type=radio name=r id=r2><input id=x>",
                {u"r1", u"x"}},
        TabCase{"RadioGroupOneChecked",
                u"<input type=radio name=r id=r1><input type=radio name=r id=r2 checked><input id=x>",
                {u"r2", u"x"}},
        TabCase{"SpanWithTabindexZero", u"<span id=s tabindex=0>s</span><input id=a>", {u"s", u"a"}},
        TabCase{"OneFieldDoesNotMove", u"<input id=only>", {u"only"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One keystroke of a case: {VK_BACK, 0} goes to HandleKey, {0, u'a'} goes to HandleChar.
struct Key {
  unsigned virtualKey;  // 0: type `character`
  char16_t character;
};

// The keys are played in order on the focused field; value and caret are what must stand after the
// last one.
struct EditCase {
  const char* name;
  const char16_t* field;  // markup of the focused field, id f
  std::vector<Key> keys;
  std::u16string value;
  size_t caret;
};

class HtmlKeyEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(HtmlKeyEditing, GivesTheValueAndCaret) {
  auto document = ParseText(GetParam().field);
  Node* field = GetElementById(*document, u"f");
  ASSERT_TRUE(Focus(*document, field));
  // Start with the caret at the end, as after a tap behind the text.
  field->selectionStart = field->selectionEnd = GetValue(field).size();
  Action action;
  // What the handlers return is not looked at here, since some cases press keys that change
  // nothing, such as Backspace at the start. Only the final state counts.
  for (const Key& key : GetParam().keys) {
    if (key.virtualKey)
      HandleKey(*document, key.virtualKey, false, action);
    else
      HandleChar(*document, key.character);
  }
  EXPECT_EQ(GetValue(field), GetParam().value);
  // The caret is read from the selection's end; the start is not compared.
  EXPECT_EQ(field->selectionEnd, GetParam().caret);
}

// InsertInTheMiddle, traced: "ac" starts with the caret at 2, Left makes it 1, b gives "abc" with
// the caret at 2, End makes it 3, and d gives "abcd" at 4. RightStopsAtEnd presses Right three
// times over two characters, so the caret must stay at 2 before the "!" is typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlKeyEditing,
    ::testing::Values(
        EditCase{"Typing", u"<input id=f>", {{0, u'a'}, {0, u'b'}}, u"ab", 2},
        EditCase{"Backspace", u"<input id=f value=abc>", {{VK_BACK, 0}}, u"ab", 2},
        EditCase{"BackspaceAtStart", u"<input id=f value=abc>", {{VK_HOME, 0}, {VK_BACK, 0}}, u"abc", 0},
        EditCase{"DeleteAfterHome", u"<input id=f value=abc>", {{VK_HOME, 0}, {VK_DELETE, 0}}, u"bc", 0},
        EditCase{"DeleteAtEnd", u"<input id=f value=abc>", {{VK_DELETE, 0}}, u"abc", 3},
        EditCase{"InsertInTheMiddle", u"<input id=f value=ac>", {{VK_LEFT, 0}, {0, u'b'}, {VK_END, 0}, {0, u'd'}},
                 u"abcd", 4},
        EditCase{"RightStopsAtEnd", u"<input id=f value=ab>", {{VK_HOME, 0}, {VK_RIGHT, 0}, {VK_RIGHT, 0},
                 {VK_RIGHT, 0}, {0, u'!'}}, u"ab!", 3},
        EditCase{"MaxLengthCutsTyping", u"<input id=f maxlength=3 value=ab>", {{0, u'c'}, {0, u'd'}}, u"abc", 3},
        EditCase{"PasswordEdits", u"<input id=f type=password value=pw>", {{VK_BACK, 0}, {0, u'x'}}, u"px", 2},
        EditCase{"ControlCharactersIgnored", u"<input id=f>", {{0, u'\x07'}, {0, u'z'}}, u"z", 1},
        EditCase{"TextareaEnterIsANewLine", u"<textarea id=f>a</textarea>", {{VK_RETURN, 0}, {0, u'b'}},
                 u"a\nb", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The selection covers all of "old", 0 to 3, so n replaces it and leaves "n". Then e, w and e fill
// the four places of maxlength and r is refused, giving "newe". Were the text not replaced, the
// result would begin with "old".
TEST(HtmlEditing, TabIntoAFieldSelectsItsTextAndTypingReplacesIt) {
  auto document = ParseText(u"<input id=f value=old maxlength=4>");
  Action action;
  ASSERT_TRUE(HandleKey(*document, VK_TAB, false, action));
  Node* field = GetElementById(*document, u"f");
  EXPECT_EQ(field->selectionStart, 0u);
  EXPECT_EQ(field->selectionEnd, 3u);
  for (char16_t c : std::u16string(u"newer")) HandleChar(*document, c);
  EXPECT_EQ(GetValue(field), u"newe");
}

// maxlength limits typing, not SetValue: four characters stay in a field of two, and a typed one
// is refused without cutting what is there.
TEST(HtmlEditing, ScriptValueLongerThanMaxLengthStaysAndTypingAddsNothing) {
  auto document = ParseText(u"<input id=f maxlength=2>");
  Node* field = GetElementById(*document, u"f");
  SetValue(field, u"abcd");
  Focus(*document, field);
  EXPECT_FALSE(HandleChar(*document, u'e'));
  EXPECT_EQ(GetValue(field), u"abcd");
}

// The steps share one document and build on each other: the radio button chosen and the text set
// along the way are what the reset at the end has to undo.
TEST(HtmlEditing, EnterSpaceUpAndDown) {
  auto document = ParseText(
      u"<form id=g><input id=t><input type=checkbox id=c><input type=radio name=r id=r1 checked>"
      u"<input type=radio name=r id=r2><select id=s><option>a<option disabled>b<option>c</select>"
      u"<input type=submit id=go><input type=reset id=rs></form><a id=l href=next.html>next</a>");
  auto byId = [&](const char16_t* id) { return GetElementById(*document, id); };
  Action action;
  // Return in a text field submits its form. The action names the form as its element and the
  // form's submit button as the submitter.
  Focus(*document, byId(u"t"));
  ASSERT_TRUE(HandleKey(*document, VK_RETURN, false, action));
  EXPECT_EQ(action.kind, Action::Submit);
  EXPECT_EQ(action.element, byId(u"g"));
  EXPECT_EQ(action.submitter, byId(u"go"));

  Focus(*document, byId(u"c"));
  ASSERT_TRUE(HandleKey(*document, VK_SPACE, false, action));
  EXPECT_TRUE(GetChecked(byId(u"c")));
  // r1 starts checked, so choosing r2 must also clear r1, as they share a name.
  Focus(*document, byId(u"r2"));
  ASSERT_TRUE(HandleKey(*document, VK_SPACE, false, action));
  EXPECT_TRUE(GetChecked(byId(u"r2")));
  EXPECT_FALSE(GetChecked(byId(u"r1")));

  Focus(*document, byId(u"s"));
  // The options are a at 0, b at 1 and c at 2, with a selected at first. Down goes from 0 to 2; a
  // second Down finds nothing further and returns false.
  ASSERT_TRUE(HandleKey(*document, VK_DOWN, false, action));
  EXPECT_EQ(GetSelectedIndex(byId(u"s")), 2);  // the disabled option is passed over
  EXPECT_FALSE(HandleKey(*document, VK_DOWN, false, action));
  ASSERT_TRUE(HandleKey(*document, VK_UP, false, action));
  EXPECT_EQ(GetSelectedIndex(byId(u"s")), 0);

  Focus(*document, byId(u"l"));
  ASSERT_TRUE(HandleKey(*document, VK_RETURN, false, action));
  EXPECT_EQ(action.kind, Action::FollowLink);
  EXPECT_EQ(action.element, byId(u"l"));

  SetValue(byId(u"t"), u"typed");
  // The values are back as soon as Activate returns, before anything acts on the Reset kind: t has
  // no value attribute and becomes empty, and r1 is checked again in place of r2.
  ASSERT_TRUE(Activate(*document, byId(u"rs"), action));
  EXPECT_EQ(action.kind, Action::Reset);
  EXPECT_EQ(GetValue(byId(u"t")), u"");
  EXPECT_TRUE(GetChecked(byId(u"r1")));
}

// Return and Space on each kind of element that takes the focus, as a
// browser answers them: Return follows a link, presses any button and sends
// the form from a box without changing it; Space presses a button and
// changes a box; neither does anything else. The form's default button
// (its first submit button, here the image) sends it from a box.
TEST(HtmlEditing, ReturnAndSpaceOnEachKindOfFocusableElement) {
  // The image button stands before the submit button go, so a box's Return must name i as the
  // submitter. Moving it behind go would change the c and r rows.
  const char16_t* page =
      u"<form id=g><input id=t><input type=checkbox id=c><input type=radio name=r id=r>"
      u"<select id=s><option>a<option>b</select><input type=button id=b value=B><button type=button id=bb>x</button>"
      u"<input type=image id=i src=a.png><input type=reset id=rs><input type=submit id=go></form>"
      u"<a id=l href=next.html>next</a>";
  struct Case {
    const char16_t* id;
    unsigned key;
    bool handled;
    Action::Kind kind;
    const char16_t* submitter;  // of a Submit
    bool checked;               // the box's state after
  } cases[] = {
      {u"c", VK_RETURN, true, Action::Submit, u"i", false}, {u"c", VK_SPACE, true, Action::None, nullptr, true},
      {u"r", VK_RETURN, true, Action::Submit, u"i", false}, {u"r", VK_SPACE, true, Action::None, nullptr, true},
      {u"go", VK_RETURN, true, Action::Submit, u"go", false}, {u"go", VK_SPACE, true, Action::Submit, u"go", false},
      {u"i", VK_RETURN, true, Action::Submit, u"i", false},   {u"i", VK_SPACE, true, Action::Submit, u"i", false},
      {u"rs", VK_RETURN, true, Action::Reset, nullptr, false}, {u"rs", VK_SPACE, true, Action::Reset, nullptr, false},
      {u"b", VK_RETURN, true, Action::None, nullptr, false},  {u"b", VK_SPACE, true, Action::None, nullptr, false},
      {u"bb", VK_RETURN, true, Action::None, nullptr, false}, {u"bb", VK_SPACE, true, Action::None, nullptr, false},
      {u"l", VK_RETURN, true, Action::FollowLink, nullptr, false}, {u"l", VK_SPACE, false, Action::None, nullptr, false},
      {u"s", VK_RETURN, false, Action::None, nullptr, false}, {u"s", VK_SPACE, false, Action::None, nullptr, false},
  };
  for (const Case& c : cases) {
    const std::string label = NarrowUtf8(c.id) + (c.key == VK_RETURN ? " Return" : " Space");
    // Each case parses the page anew, so a box checked by one row cannot affect the next.
    auto document = ParseText(page);
    Node* element = GetElementById(*document, c.id);
    ASSERT_TRUE(Focus(*document, element)) << label;
    Action action;
    EXPECT_EQ(HandleKey(*document, c.key, false, action), c.handled) << label;
    EXPECT_EQ(action.kind, c.kind) << label;
    // The submitter column is null in the other rows and is read only here.
    if (c.kind == Action::Submit) {
      EXPECT_EQ(action.element, GetElementById(*document, u"g")) << label;
      EXPECT_EQ(action.submitter, GetElementById(*document, c.submitter)) << label;
    }
    // The first letter selects c and r, and also rs, whose rows expect false.
    if (c.id[0] == u'c' || c.id[0] == u'r') {
      EXPECT_EQ(GetChecked(element), c.checked) << label;
    }
  }
}

// A refused Focus leaves activeElement null, and with nothing focused both Return and a typed
// character are reported as not handled.
TEST(HtmlEditing, DisabledAndUnfocusableRefuseFocus) {
  auto document = ParseText(u"<input id=d disabled><p id=p>text</p><input id=h type=hidden>");
  EXPECT_FALSE(Focus(*document, GetElementById(*document, u"d")));
  EXPECT_FALSE(Focus(*document, GetElementById(*document, u"p")));
  EXPECT_FALSE(Focus(*document, GetElementById(*document, u"h")));
  EXPECT_EQ(document->activeElement, nullptr);
  Action action;
  EXPECT_FALSE(HandleKey(*document, VK_RETURN, false, action));
  EXPECT_FALSE(HandleChar(*document, u'x'));
}

}  // namespace
}  // namespace qx::html
