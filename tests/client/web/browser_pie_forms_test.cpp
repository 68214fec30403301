// The kind-1 browser's form-tag classifier, tag comparison and scan text.
#include "client/web/browser_pie_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClassifyCase {
  const char* tag;
  int type;
};

TEST(PieFormTagTest, ClassifiesEveryFieldKind) {
  const ClassifyCase cases[] = {
      {"<input name=\"a\">", kPieTextInput},          // only a name: a text input
      {"<input type=\"image\" src=x>", kPieOther},     // an unknown type
      {"<button>", kPieOther},                         // name not followed by white space
      {"<button name=b>", kPieSubmit},                 // a button without a type submits
      {"<button type=button>", kPieButton},
      {"<button type=\"\" type=reset>", kPieReset},    // the first non-empty type decides
      {"<BUTTON TYPE=Other>", kPieButton},
      {"<select>", kPieOther},                         // no white space after the name
      {"<select name=s>", kPieSelect},
      {"<textarea rows=3>", kPieTextArea},
      {"<isindex prompt=x>", kPieTextInput},
      {"<INPUT TYPE=SUBMIT value=Go>", kPieSubmit},
      {"<input type=reset>", kPieReset},
      {"<input type=button>", kPieButton},
      {"<input type=checkbox>", kPieCheckBox},
      {"<input\ttype=radio>", kPieRadio},
      {"<input type=text>", kPieTextInput},
      {"<input type=password>", kPieTextInput},
      {"<input type=hidden>", kPieHidden},
      {"<inputs type=text>", kPieOther},
      {"<form name=f>", kPieOther},
      {"input type=text", kPieOther},
      {"<", kPieOther},
      {"", kPieOther},
  };
  for (const auto& c : cases) EXPECT_EQ(Classify_form_tag(c.tag), c.type) << c.tag;
  EXPECT_EQ(Classify_form_tag(nullptr), kPieOther);
}

TEST(PieFormTagTest, ComparesTagsByTypeAndTheLastValueAndName) {
  const struct {
    const char* record;
    const char* given;
    bool equal;
  } cases[] = {
      {"<input name=a value=1>", "<input name=a value=1>", true},
      {"<input name=a value=1>", "<input value=1 name=a type=text>", true},
      {"<input name=a value=1>", "<input name=a value=2>", false},
      {"<input value=1 name=a>", "<input name=A value=1>", false},                // values compare with case
      {"<input name=a value=1>", "<input name=A value=1>", true},                 // only the last one counts
      {"<input name=a value=1>", "<input type=hidden name=a value=1>", false},    // the type differs
      {"<input name=a value=2 value=1>", "<input name=a value=1>", true},          // the last attribute decides
      {"<input value=2 name=a>", "<input name=a value=1>", true},                  // ... even when one disagrees
      {"<input name=a value=1>", "<input name=x name=a value=9 value=1>", true},   // the given tag's last counts
      {"<input type=text>", "<input name=a value=1>", true},                       // no value or name to test
      {"<input type=radio name=r value=1>", "<input type=radio name=r value=2>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Form_tags_equal(c.record, c.given), c.equal) << c.record << " / " << c.given;
  EXPECT_FALSE(Form_tags_equal(nullptr, "<input>"));
  EXPECT_FALSE(Form_tags_equal("<input>", nullptr));
}

TEST(PieFormTagTest, EqualNamesAndValuesMakeEqualTags) {
  // Two fields with the same name and value cannot be told apart by their
  // tags: the element walk takes them in order.
  EXPECT_TRUE(Form_tags_equal("<input name=q value=x>", "<input name=q value=x size=3>"));
  EXPECT_TRUE(Tag_agrees_with("<input name=q value=x>", "x", "q"));
  EXPECT_FALSE(Tag_agrees_with("<input value=x name=q>", "x", "r"));
  EXPECT_TRUE(Tag_agrees_with("<input name=q value=x>", "x", "r"));
  EXPECT_TRUE(Tag_agrees_with("<input name=q>", nullptr, "q"));
  EXPECT_FALSE(Tag_agrees_with("<input name=q value=x>", nullptr, "q"));
}

TEST(PieFormTagTest, ReadsAttributesWithBounds) {
  // A value beyond the room of 1100 bytes is cut when read, and a tag
  // without its end stops at the terminator.
  std::string tag = "<input type=\"" + std::string(3000, 'a') + "\" name=\"n";
  EXPECT_EQ(Classify_form_tag(tag.c_str()), kPieOther);
  EXPECT_EQ(Classify_form_tag("<input type=\"text"), kPieTextInput);
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(PieScanTextTest, ReplacesOrAppendsAndNeverCuts) {
  const BYTE scan[] = "123456789";
  std::u16string out = u"unchanged";
  ASSERT_TRUE(Compose_scan_text(nullptr, scan, 9, &out));
  EXPECT_EQ(out, u"123456789");
  ASSERT_TRUE(Compose_scan_text(u"ab", scan, 3, &out));
  EXPECT_EQ(out, u"ab123");

  // 4990 characters and a scan of 9 fill the field exactly.
  const std::u16string field = Repeat(u'x', 4990);
  ASSERT_TRUE(Compose_scan_text(field.c_str(), scan, 9, &out));
  EXPECT_EQ(out.size(), 4999u);
  EXPECT_EQ(out.substr(4990), u"123456789");

  // One character more would be cut: the scan is refused and nothing changes.
  const BYTE longer[] = "1234567890";
  out = u"unchanged";
  EXPECT_FALSE(Compose_scan_text(field.c_str(), longer, 10, &out));
  EXPECT_EQ(out, u"unchanged");
  const std::string huge(5000, '7');
  EXPECT_FALSE(Compose_scan_text(nullptr, reinterpret_cast<const BYTE*>(huge.data()), 5000, &out));
  EXPECT_TRUE(Compose_scan_text(nullptr, reinterpret_cast<const BYTE*>(huge.data()), 4999, &out));

  // Bad arguments change nothing.
  out = u"unchanged";
  EXPECT_FALSE(Compose_scan_text(nullptr, nullptr, 3, &out));
  EXPECT_FALSE(Compose_scan_text(nullptr, scan, -1, &out));
  EXPECT_EQ(out, u"unchanged");
  ASSERT_TRUE(Compose_scan_text(u"keep", nullptr, 0, &out));
  EXPECT_EQ(out, u"keep");
}

}  // namespace
