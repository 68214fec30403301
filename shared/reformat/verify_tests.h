// The verification tests of a screen and the verdict of a list of them:
// text, attributes and combining characters of the screen, the host's
// input fields, the cursor, the session's host profile, a persistent
// script variable, and whether the host sent data.
//
// A test appends one log line per evaluation to the log it is given (narrow
// text; rows and columns 0-based); Describe gives the designer's one line
// (rows and columns 1-based).
#pragma once

#include <string>

#include "platform/windows.h"
#include "shared/reformat/reformat_io.h"
#include "shared/reformat/reformat_types.h"

class CVerifyScreenTestBase;
using VerificationList = ReformatItemList<CVerifyScreenTestBase>;

// Type codes.
enum VerifyTestType : int {
  kTestTextMatches = 0,
  kTestField = 1,
  kTestCursor = 2,
  kTestHostProfile = 3,
  kTestTextDifferent = 4,
  kTestTextNoChange = 5,
  kTestPersistentVariable = 6,
  kTestNoNewData = 7,
};

// What one evaluation looks at.
struct VerifyInputs {
  ReformatCells* view;             // null: no view
  const HostFieldEntry* fields;    // null: no field array
  int fieldCount;
  const char* hostProfileName;     // null: the session has no host profile
  int newData;                     // host data arrived since the last check
  const ReformatServices* services;
};

class CVerifyScreenTestBase {
 public:
  virtual ~CVerifyScreenTestBase() = default;
  virtual VerificationList* GetOwner() const { return m_pOwner; }
  virtual int GetType() const = 0;
  // 1 pass, 0 fail; appends its log line to `log` when given.
  virtual int Test(const VerifyInputs& inputs, std::string* log) = 0;
  // The host-screen cells the test looks at; kNoRegion when none. A field
  // running past the last of `viewColumns` columns covers whole rows.
  virtual ReformatRect GetRegion(int viewColumns) const { return kNoRegion; }
  virtual void Describe(WCHAR* out, int capacity) const = 0;
  // A copy owned by `owner` (not appended); null without memory.
  virtual CVerifyScreenTestBase* Clone(VerificationList* owner) const = 0;
  virtual bool IsEqual(const CVerifyScreenTestBase* other) const = 0;
  virtual void Reset() {}
  virtual bool Read(ReformatStream& in, HWND owner, bool withTags);
  virtual bool Write(ReformatSink& out, bool withTags) const;

  // The record's start tag.
  virtual WORD Tag() const = 0;

  VerificationList* m_pOwner = nullptr;
  CVerifyScreenTestBase* m_pNext = nullptr;

 protected:
  virtual const char* VersionWords() const = 0;
  virtual bool ReadBody(ReformatStream& in) = 0;
  virtual bool WriteBody(ReformatSink& out) const = 0;
};

// Type 0: characters, combining characters and attribute flag bits.
class CVerifyScreenTestTextMatches : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestTextMatches; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  ReformatRect GetRegion(int viewColumns) const override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  // Takes `length` cells (at most 133) of the given planes.
  void Set(int row, int column, int length, const WORD* chars, const ScriptingChars* scripting,
           const WORD* attributeFlags);

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  WORD m_awChars[kReformatCells]{};
  ScriptingChars m_aScripting[kReformatCells]{};
  WORD m_awAttributeFlags[kReformatCells]{};  // bits 16-31 of each cell's attribute
  int32_t m_nLength = 0;
  WORD Tag() const override { return kTagTextMatches; }

 protected:
  const char* VersionWords() const override { return "verify text matches was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 1: a host input field at the stored row, column and length.
class CVerifyScreenTestField : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestField; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  ReformatRect GetRegion(int viewColumns) const override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  int GetRow() const { return m_field.row; }
  int GetColumn() const { return m_field.column; }
  int GetLength() const { return m_field.length; }

  HostFieldEntry m_field{};
  WORD Tag() const override { return kTagField; }

 protected:
  const char* VersionWords() const override { return "verify field was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 2: the cursor inside a rectangle; the cursor tests of a list are one
// OR group.
class CVerifyScreenTestCursor : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestCursor; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  ReformatRect GetRegion(int viewColumns) const override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nHeight = 1;
  int32_t m_nWidth = 1;
  WORD Tag() const override { return kTagCursor; }

 protected:
  const char* VersionWords() const override { return "verify cursor was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 3: the session's host profile by name; the host profile tests of a
// list are one OR group, and never enough on their own.
class CVerifyScreenTestHostProfile : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestHostProfile; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  const char* GetName() const { return m_szName; }
  void SetName(const char* name);

  char m_szName[100]{};
  WORD Tag() const override { return kTagHostProfile; }

 protected:
  const char* VersionWords() const override { return "verify host profile was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 4: the range's text, trailing white space removed, is not the
// stored text.
class CVerifyScreenTestTextDifferent : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestTextDifferent; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  ReformatRect GetRegion(int viewColumns) const override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  const WCHAR* GetText() const { return m_szText; }
  void SetText(const WCHAR* text);

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nLength = 0;
  WCHAR m_szText[399]{};
  WORD Tag() const override { return kTagTextDifferent; }

 protected:
  const char* VersionWords() const override { return "verify text different was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 5: the range keeps the text it had at the first evaluation after a
// reset.
class CVerifyScreenTestTextNoChange : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestTextNoChange; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  ReformatRect GetRegion(int viewColumns) const override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  void Reset() override { m_bSaved = 0; }

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nLength = 0;
  int32_t m_bSaved = 0;
  WORD m_awSavedChars[kReformatCells]{};
  ScriptingChars m_aSavedScripting[kReformatCells]{};
  WORD Tag() const override { return kTagTextNoChange; }

 protected:
  const char* VersionWords() const override { return "verify text doesn't change was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 6: a persistent script variable has the expected value.
class CVerifyScreenTestPersistentVariable : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestPersistentVariable; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  const char* GetName() const { return m_szName; }
  const char* GetValue() const { return m_szValue; }
  void Set(const char* name, const char* value);

  char m_szName[100]{};
  char m_szValue[4300]{};
  WORD Tag() const override { return kTagPersistentVariable; }

 protected:
  const char* VersionWords() const override { return "verify persistent variable was"; }
  bool ReadBody(ReformatStream& in) override;
  bool WriteBody(ReformatSink& out) const override;
};

// Type 7: no host data since the previous check.
class CVerifyScreenTestNoNewData : public CVerifyScreenTestBase {
 public:
  int GetType() const override { return kTestNoNewData; }
  int Test(const VerifyInputs& inputs, std::string* log) override;
  void Describe(WCHAR* out, int capacity) const override;
  CVerifyScreenTestBase* Clone(VerificationList* owner) const override;
  bool IsEqual(const CVerifyScreenTestBase* other) const override;
  WORD Tag() const override { return kTagNoNewData; }

 protected:
  const char* VersionWords() const override { return "verify no server updates was"; }
  bool ReadBody(ReformatStream& in) override { return true; }
  bool WriteBody(ReformatSink& out) const override { return true; }
};

// A new test of the class that `tag` names, with empty fields; null for an
// unknown tag or without memory.
CVerifyScreenTestBase* New_verify_test(WORD tag);

// The verdict of a list: every test but the cursor and host profile tests
// must pass, one cursor test of the list must pass when it has any, and one
// host profile test likewise, which alone is not enough. An empty list
// passes. The log (emptied first) gets each evaluated test's line and the
// verdict; every test is reset after a failing verdict.
int Verify_screen(VerificationList* list, const VerifyInputs& inputs, std::string* log);

// List body: u16 version 1, u16 count, the tagged items. `withTags` also
// reads or writes the list's own tags (0xFFD1, 0xFFD2). Reading appends to
// `list`; 0 on failure (the items read before it stay).
int Load_verification_list(VerificationList* list, ReformatStream& in, HWND owner, int withTags);
int Write_verification_list(const VerificationList* list, ReformatSink& out, int withTags);
void Clear_verification_list(VerificationList* list);
