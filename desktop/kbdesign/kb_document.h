// Brantome's document: one keyboard definition file, its keyboards and
// keys, the current keyboard and key, and the commands that edit them.
#pragma once

#include <optional>
#include <string>

#include "desktop/kbdesign/kb_text.h"
#include "platform/mfc/doc.h"

// What becomes of the keys that lead to a deleted keyboard.
enum class KbDeletedTargetKeys { kRemove = 0, kEmpty = 1, kAssign = 2 };

class CBrantomeDoc : public CDocument {
  DECLARE_DYNCREATE(CBrantomeDoc)
  DECLARE_MESSAGE_MAP()
 public:
  BOOL OnNewDocument() override;
  BOOL OnSaveDocument(const WCHAR* path) override;
  void DeleteContents() override;
  void Serialize(CArchive& archive) override;

  // Compiles the text last written (message 0x800A after a save); a
  // failure is shown and kept in compileMessage.
  void CompileLastWritten();
  // The full path of the text last written, which the compiler takes.
  const std::u16string& LastWrittenPath() const { return lastWritten_; }
  BOOL OnOpenDocument(const WCHAR* path) override;

  // The edits the commands make, without their questions.
  // Appends a key (or a copy of `key`) to the current keyboard; false at 255 keys.
  bool AppendKey(const CKeyInfo& key);
  // Appends a new keyboard of that name; false at 25 keyboards.
  bool AppendKeyboard(const std::string& name);
  // Exchanges keyboards a and b; keyboard keys keep their targets.
  void ExchangeKeyboards(int a, int b);
  // Removes keyboard d; keys leading to it as `answer` says (`target` an
  // index after the removal).
  void RemoveKeyboard(int d, KbDeletedTargetKeys answer, int target);
  // The type 1 keys of the file that lead to keyboard d.
  int KeysLeadingTo(int d) const;
  // Index of the keyboard of that name (without case), skipping `except`; -1.
  int FindKeyboard(const std::string& name, int except = -1) const;
  // Whether the title names one of the built-in files.
  bool IsBuiltInFile() const;

  CKeyboardInfo* CurrentKeyboard();
  CKeyInfo* CurrentKey();

  KbText text;  // first line and keyboards
  int currentKeyboard = -1;
  int currentKey = -1;
  std::optional<CKeyInfo> clipboardKey;
  // Set when a save's compile fails, with the reason (shown by the save).
  std::string compileMessage;

 protected:
  void Changed();
  // Dialog 137; a name another keyboard (not `except`) has makes that one
  // current with message 2001, and answers false.
  bool AskFreeName(const std::string& initial, int except, std::string* name);
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnAddKey();
  void OnRemoveKey();
  void OnNextKey();
  void OnPreviousKey();
  void OnNewKeyboard();
  void OnDeleteKeyboard();
  void OnRenameKeyboard();
  void OnReorderKeys();
  void OnDefaultAlpha();
  void OnDefaultNumeric();
  void OnResetFile();
  void OnUpdateNeedsKey(CCmdUI* ui);
  void OnUpdateNeedsKeyboard(CCmdUI* ui);
  void OnUpdatePaste(CCmdUI* ui);
  void OnUpdateAlways(CCmdUI* ui);
  void OnUpdateDefaultAlpha(CCmdUI* ui);
  void OnUpdateDefaultNumeric(CCmdUI* ui);
  void OnUpdateResetFile(CCmdUI* ui);

 private:
  std::u16string lastWritten_;
  // Why the open file was not read whole; a save over it asks first and
  // keeps the old file as .bak.
  std::string readProblem_;
};
