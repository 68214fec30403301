// Gridmorph's document: the captured screens in their collections, each
// with its rules (verification tests, a modified layout, support, closing
// and speech-result actions), the global rules, the selection, the undo
// ring and the files: the project REFORMAT.ALL and its imports (.qxtsc
// captures, .qxrmf master files), and REFORMAT.BIN for the client.
//
// Views and dialogs change the model only through the document, so that
// every change runs the change step: modified flag, change counter, views
// updated, undo snapshot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "shared/reformat/reformat_actions.h"
#include "shared/reformat/screen_modifications.h"
#include "shared/reformat/verify_tests.h"
#include "shared/screen/captured_screen.h"

// One designer screen with its rules (the global rules are one without a
// captured screen). Lists are made on first use and may be empty.
class CScreenGroup {
 public:
  CScreenGroup() = default;
  virtual ~CScreenGroup();
  CScreenGroup(const CScreenGroup&) = delete;
  CScreenGroup& operator=(const CScreenGroup&) = delete;

  // A copy of everything but the link; null without memory.
  CScreenGroup* Clone() const;

  // The lists, made when missing (null without memory).
  CScreenModifications* Layout(WORD rows, WORD columns, WORD fontSize);
  VerificationList* Tests();
  SupportActionList* SupportActions();
  ClosingActionList* ClosingActions();
  SpeechResultList* ResultActions();

  bool HasLayoutItems() const { return m_pModifications && m_pModifications->HasItems(); }
  bool HasTests() const { return m_pTests && m_pTests->m_pHead; }
  bool HasSupportActions() const { return m_pSupport && m_pSupport->m_pHead; }
  bool HasClosingActions() const { return m_pClosing && m_pClosing->m_pHead; }
  bool HasResultActions() const { return m_pResults && m_pResults->m_pHead; }
  // No layout items, tests, support or closing actions.
  bool HasNoRules() const {
    return !HasLayoutItems() && !HasTests() && !HasSupportActions() && !HasClosingActions();
  }
  // Any item of the five lists.
  bool HasAnyRuleItem() const { return !HasNoRules() || HasResultActions(); }

  std::unique_ptr<CapturedScreen> m_pCaptured;
  CScreenModifications* m_pModifications = nullptr;
  VerificationList* m_pTests = nullptr;
  SupportActionList* m_pSupport = nullptr;
  ClosingActionList* m_pClosing = nullptr;
  SpeechResultList* m_pResults = nullptr;
  DWORD m_nThumbnail = 0;
  CScreenGroup* m_pNext = nullptr;
};

// Layout operations the designer adds to the client's layout.
CReformatActionText* Add_text_item(CScreenModifications* layout, int row, int column, bool isVariable,
                                   const char* utf8, DisplayAttribute attribute, int sizeMode);
CReformatActionFieldValue* Add_field_value_item(CScreenModifications* layout, int row, int column,
                                                int length, const char* utf8);
CReformatActionCopyRegion* Add_copy_region(CScreenModifications* layout, int sourceRow, int sourceColumn,
                                           int targetRow, int targetColumn, int height, int width,
                                           DWORD attributeMode, DisplayAttribute attribute, int sizeMode);
// The first row that starts `height` rows no item but a field value
// covers; `fallback` when there is none.
int First_free_row(const CScreenModifications* layout, int height, int fallback);
// Same size, font, background, planes, cursor and a clone of every item;
// null when anything cannot be copied.
CScreenModifications* Copy_screen_modifications(const CScreenModifications* layout);
// Writes each field value over the screen image (rows x columns packed):
// its length blanked, then its characters.
void Apply_field_values(const CScreenModifications* layout, CapturedScreen& image);
// Moves an item within the layout's list (1; 0 when it is not there).
int Move_layout_item(CScreenModifications* layout, CReformatActionBase* item, int where);
int Remove_layout_item(CScreenModifications* layout, CReformatActionBase* item);

// Test appends (null without memory).
CVerifyScreenTestTextMatches* Append_text_matches(VerificationList* list, int row, int column, int length,
                                                  const CapturedScreen& image);
CVerifyScreenTestTextDifferent* Append_text_different(VerificationList* list, int row, int column, int length,
                                                      const CapturedScreen& image);
CVerifyScreenTestTextNoChange* Append_text_no_change(VerificationList* list, int row, int column, int length);
CVerifyScreenTestField* Append_field_test(VerificationList* list, const CapturedField* field);
CVerifyScreenTestCursor* Append_cursor_test(VerificationList* list, int row1, int column1, int row2, int column2);
CVerifyScreenTestHostProfile* Append_host_profile_test(VerificationList* list, const char* name);
CVerifyScreenTestPersistentVariable* Append_variable_test(VerificationList* list, const char* name,
                                                          const char* value);
CVerifyScreenTestNoNewData* Append_no_new_data_test(VerificationList* list);

// Where a move puts an item.
enum ItemMove { kMoveEarlier, kMoveLater, kMoveFirst, kMoveLast };

// One undo snapshot: a full copy of the screen list, or a copy of one
// screen and its position; the global rules, the defaults and the modified
// flag in both.
struct UndoState {
  ~UndoState();
  CScreenGroup* m_pHead = nullptr;  // full
  CScreenGroup* m_pScreen = nullptr;  // single screen
  CScreenGroup* m_pGlobal = nullptr;
  DWORD m_dwDefaultRows = 0;
  DWORD m_dwDefaultColumns = 0;
  DWORD m_dwDefaultFontSize = 0;
  DWORD m_dwDefaultAttribute = 0;
  BOOL m_bModified = FALSE;
  int m_nPosition = -1;  // of the single screen; -1 for a full snapshot
  int m_nCurrent = -1;   // full: the current screen's index
};

constexpr int kUndoSlots = 20;

// What an import reports and how the save checks answer.
constexpr int kValidateIgnore = 0;
constexpr int kValidateDeclined = 1;

class CGridmorphDoc : public CDocument {
  DECLARE_DYNCREATE(CGridmorphDoc)
  DECLARE_MESSAGE_MAP()
 public:
  CGridmorphDoc();
  ~CGridmorphDoc() override;

  BOOL IsModified() override { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE) override { m_bModified = modified ? 1 : 0; }

  // --- Screens --------------------------------------------------------------
  int IndexOfScreen(const CScreenGroup* screen) const;
  CScreenGroup* ScreenAt(int index) const;
  int ScreenCount() const;
  void AppendScreen(CScreenGroup* screen);
  // Unlinks and destroys a screen (or the global rules); 0 when it is
  // neither.
  int DeleteScreen(CScreenGroup* screen);
  // As DeleteScreen; the successor (else the last screen) becomes current.
  int RemoveScreen(CScreenGroup* screen);
  // Destroys every screen and the global rules.
  void DeleteAllScreens();
  CScreenGroup* GlobalRules();  // made on first use; null without memory

  // --- Change step, undo ----------------------------------------------------
  // Modified, counter, views, and a snapshot of the kind (full, or the
  // current screen only).
  void ChangeStep(bool full);
  void CurrentChanged();  // counter and views only
  void PushUndoState(bool full);
  void Undo();
  void Redo();
  bool CanUndo() const { return m_nUndoPosition > 0; }
  bool CanRedo() const;
  // After a save: every snapshot modified, the current one as the document.
  void MarkUndoStatesSaved();

  // --- Selection and menus --------------------------------------------------
  void ClearSelection();
  void SelectNextItem();
  void SelectPreviousItem();
  void PrepareItemMenu(HMENU menu);
  void RemoveDisabledMenuItems(HMENU menu);

  // --- Screen list commands (screen_commands.cpp) ------------------------------
  void OnPreviousScreen();
  void OnNextScreen();
  void OnFirstScreen();
  void OnLastScreen();
  void OnMakePreviousScreen();
  void OnMakeNextScreen();
  void OnMakeFirstScreen();
  void OnMakeLastScreen();
  void OnMoveScreen();
  void OnDuplicateScreen();
  void OnDeleteScreens();
  void OnRenameScreen();
  void OnUpdateScreenNotFirst(CCmdUI* ui);
  void OnUpdateScreenNotLast(CCmdUI* ui);
  void OnUpdateHasCurrentScreen(CCmdUI* ui);
  // Leaves the current screen for `target` after its save check; the
  // counter and the views in every case.
  void GoToScreen(CScreenGroup* target);
  // The screens marked in the tree, in tree order; the current screen when
  // the tree marks none.
  std::vector<CScreenGroup*> SelectedScreens() const;
  // Moves the screens into the collection, each after the screens whose
  // collections match it best; false when nothing changed.
  bool MoveScreensInto(const std::vector<CScreenGroup*>& screens, const std::string& collection);
  // Deletes the screens in turn, asking before one with rules; the number
  // deleted.
  int DeleteScreens(const std::vector<CScreenGroup*>& screens);

  // --- Master files, templates and capture export (template_files.cpp) ---
  void OnImportMaster();
  void OnExportMaster();
  void OnExportCollection();
  void OnLoadTemplate();
  void OnSaveTemplate();
  void OnExportCapture();
  void OnUpdateSaveTemplate(CCmdUI* ui);
  // 1 when the template's rules were added to the current screen.
  int LoadScreenTemplate(const WCHAR* path);
  // 1 when the current screen's rules were written to the file.
  int SaveScreenTemplate(const WCHAR* path);
  // Asks for a file and writes the current collection's screens to it.
  int ExportCollection();
  // Asks for a file and writes every captured screen to it.
  int ExportScreenCapture();

  // --- Files ----------------------------------------------------------------
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const WCHAR* path) override;
  BOOL OnSaveDocument(const WCHAR* path) override;
  BOOL SaveModified() override;
  // The project as the person left it, beside REFORMAT.ALL: what a save
  // would write there, the client's file untouched.
  CString RecoveryPath() override;
  BOOL SaveRecoveryCopy(const WCHAR* path) override;
  // Reads a capture, master or project file into the document as an
  // import and rebuilds the tree; FALSE when the file cannot be read.
  BOOL ImportFile(const WCHAR* path);
  void OnImportCapture();
  // Reads REFORMAT.ALL, a master file or a capture file into the document;
  // 0 when it cannot be opened.
  int ReadProjectFile(const WCHAR* path, bool import);
  // 0 to save, 1 when the user declined to ignore a finding.
  int ValidateForSave(CScreenGroup* screen, bool ask, bool global);
  // The project as REFORMAT.ALL holds it, and REFORMAT.BIN.
  bool WriteProject(ReformatSink& out) const;
  bool WriteClientFile(ReformatSink& out) const;

  // --- Rule commands (rule_commands.cpp) ------------------------------------
  // Whether a rule command applies now (its update handler's answer).
  bool RuleCommandEnabled(UINT id);
  void OnUpdateRuleCommand(CCmdUI* ui);
  void OnEditUndo();
  void OnEditRedo();
  void OnScreenSize();
  void OnFontSize();
  void OnBackgroundColor();
  void OnAddText();
  void OnEditText();
  void OnEditCopyAttributes();
  void OnEditFieldValue();
  void OnMakePreviousAction();
  void OnMakeNextAction();
  void OnMakeFirstAction();
  void OnMakeLastAction();
  void OnDeleteAction();
  void OnEditVerifyTextMatches();
  void OnEditVerifyTextDifferent();
  void OnEditVerifyNoChange();
  void OnAddVerifyHostProfile();
  void OnEditVerifyHostProfile();
  void OnAddVerifyVariable();
  void OnEditVerifyVariable();
  void OnAddVerifyNoUpdates();
  void OnMakePreviousItem();
  void OnMakeNextItem();
  void OnMakeFirstItem();
  void OnMakeLastItem();
  void OnDeleteItem();
  void OnAddTtsText();
  void OnEditTtsText();
  void OnEditTtsCopy();
  void OnAddSpeechToText();
  void OnEditSpeechToText();
  void OnAddScript();
  void OnEditScript();
  void OnMakePreviousSupport();
  void OnMakeNextSupport();
  void OnMakeFirstSupport();
  void OnMakeLastSupport();
  void OnDeleteSupport();
  void OnAddClosingTts();
  void OnEditClosingTts();
  void OnAddClosingScript();
  void OnEditClosingScript();
  void OnMakePreviousClosing();
  void OnMakeNextClosing();
  void OnMakeFirstClosing();
  void OnMakeLastClosing();
  void OnDeleteClosing();
  void OnSelectNextItem();
  void OnSelectPreviousItem();
  void OnDeleteSelected();
  void OnScreenComments();
  void OnShowGrid();

  // --- Members --------------------------------------------------------------
  int32_t m_bModified = 0;
  CScreenGroup* m_pFirstScreen = nullptr;
  CScreenGroup* m_pLastScreen = nullptr;
  CScreenGroup* m_pCurrentScreen = nullptr;
  CScreenGroup* m_pGlobalRules = nullptr;
  CReformatActionBase* m_pSelectedLayoutItem = nullptr;
  CVerifyScreenTestBase* m_pSelectedTest = nullptr;
  CSupportActionBase* m_pSelectedSupport = nullptr;
  CClosingActionBase* m_pSelectedClosing = nullptr;
  int32_t m_nChangeCounter = 0;
  DWORD m_dwDefaultRows = 15;
  DWORD m_dwDefaultColumns = 20;
  DWORD m_dwDefaultFontSize = 0;
  DWORD m_dwDefaultAttribute = 15;
  int32_t m_nDuplicatesRemoved = 0;
  // Why the project file was not read whole (empty when it was): a save
  // over it then asks first and keeps it as .bak.
  std::u16string m_projectReadProblem;
  std::string m_importCollection;  // UTF-8
  int32_t m_bImportCollectionForced = 0;
  std::vector<CScreenGroup*> m_newScreens;
  int32_t m_nNextScreenNumber = 1;
  std::u16string m_projectPath;
  std::u16string m_clientPath;
  UndoState* m_apUndo[kUndoSlots] = {};
  int32_t m_nUndoPosition = -1;
  int32_t m_bShowGrid = 0;

 private:
  void DestroyUndoState(int slot);
  // The model as after change `slot`: the latest full snapshot at or
  // before it, then every later single-screen snapshot up to it at its
  // position. False without memory (nothing then changes).
  bool BuildModelAt(int slot, CScreenGroup** head, int* current) const;
  void RestoreUndoState(int slot);
  int ReadFileBody(ReformatStream& in, bool captureRows, bool* endedProperly, CScreenGroup** firstAdded,
                   bool* lastGotDefaultName);
  void RemoveDuplicates(CScreenGroup* firstAdded);
  void Renumber();
  // The project, and the client's file when the project holds a screen or
  // the global rules: an empty one (a damaged project read as nothing)
  // never replaces the reformatting the client has.
  bool WriteBothFiles();
  bool HoldsRules() const { return m_pFirstScreen || m_pGlobalRules; }
  // Whether the client's file would hold anything the client acts on: a
  // screen it can recognise (one with a verification item) or the global
  // rules. A file without either does nothing and is not written.
  bool ClientActsOnRules() const;
  int m_nRunningDefaultNumber = 1;
};

// The document's message-map entries of the screen list commands and of
// the master file, template and capture commands (Import Screen Capture
// has its own).
#define GRIDMORPH_SCREEN_COMMANDS                                  \
  ON_COMMAND(ID_PREVIOUS_SCREEN, OnPreviousScreen)                 \
  ON_COMMAND(ID_NEXT_SCREEN, OnNextScreen)                         \
  ON_COMMAND(ID_FIRST_SCREEN, OnFirstScreen)                       \
  ON_COMMAND(ID_LAST_SCREEN, OnLastScreen)                         \
  ON_COMMAND(ID_MAKE_PREVIOUS_SCREEN, OnMakePreviousScreen)        \
  ON_COMMAND(ID_MAKE_NEXT_SCREEN, OnMakeNextScreen)                \
  ON_COMMAND(ID_MAKE_FIRST_SCREEN, OnMakeFirstScreen)              \
  ON_COMMAND(ID_MAKE_LAST_SCREEN, OnMakeLastScreen)                \
  ON_COMMAND(ID_MOVE_SCREEN, OnMoveScreen)                         \
  ON_COMMAND(ID_DUPLICATE_SCREEN, OnDuplicateScreen)               \
  ON_COMMAND(ID_DELETE_SCREENS, OnDeleteScreens)                   \
  ON_COMMAND(ID_RENAME_SCREEN, OnRenameScreen)                     \
  ON_UPDATE_COMMAND_UI(ID_PREVIOUS_SCREEN, OnUpdateScreenNotFirst) \
  ON_UPDATE_COMMAND_UI(ID_FIRST_SCREEN, OnUpdateScreenNotFirst)    \
  ON_UPDATE_COMMAND_UI(ID_MAKE_PREVIOUS_SCREEN, OnUpdateScreenNotFirst) \
  ON_UPDATE_COMMAND_UI(ID_MAKE_FIRST_SCREEN, OnUpdateScreenNotFirst)    \
  ON_UPDATE_COMMAND_UI(ID_NEXT_SCREEN, OnUpdateScreenNotLast)      \
  ON_UPDATE_COMMAND_UI(ID_LAST_SCREEN, OnUpdateScreenNotLast)      \
  ON_UPDATE_COMMAND_UI(ID_MAKE_NEXT_SCREEN, OnUpdateScreenNotLast) \
  ON_UPDATE_COMMAND_UI(ID_MAKE_LAST_SCREEN, OnUpdateScreenNotLast) \
  ON_UPDATE_COMMAND_UI(ID_MOVE_SCREEN, OnUpdateHasCurrentScreen)   \
  ON_UPDATE_COMMAND_UI(ID_DUPLICATE_SCREEN, OnUpdateHasCurrentScreen) \
  ON_UPDATE_COMMAND_UI(ID_DELETE_SCREENS, OnUpdateHasCurrentScreen)   \
  ON_UPDATE_COMMAND_UI(ID_RENAME_SCREEN, OnUpdateHasCurrentScreen)
#define GRIDMORPH_FILE_COMMANDS                                    \
  ON_COMMAND(ID_IMPORT_MASTER, OnImportMaster)                     \
  ON_COMMAND(ID_EXPORT_MASTER, OnExportMaster)                     \
  ON_COMMAND(ID_EXPORT_COLLECTION, OnExportCollection)             \
  ON_COMMAND(ID_LOAD_TEMPLATE, OnLoadTemplate)                     \
  ON_COMMAND(ID_SAVE_TEMPLATE, OnSaveTemplate)                     \
  ON_COMMAND(ID_EXPORT_CAPTURE, OnExportCapture)                   \
  ON_UPDATE_COMMAND_UI(ID_EXPORT_MASTER, OnUpdateHasCurrentScreen) \
  ON_UPDATE_COMMAND_UI(ID_EXPORT_COLLECTION, OnUpdateHasCurrentScreen) \
  ON_UPDATE_COMMAND_UI(ID_LOAD_TEMPLATE, OnUpdateHasCurrentScreen) \
  ON_UPDATE_COMMAND_UI(ID_SAVE_TEMPLATE, OnUpdateSaveTemplate)     \
  ON_UPDATE_COMMAND_UI(ID_EXPORT_CAPTURE, OnUpdateHasCurrentScreen)

// Reads one rule list whose start tag `tag` was read (into the screen's
// list, made when missing) and its end tag; items equal to ones the list
// held before are dropped. False when it fails: that list is then gone.
bool Read_screen_list(CScreenGroup* target, WORD tag, ReformatStream& in);
// Writes the screen's non-empty lists in file order.
bool Write_rule_lists(ReformatSink& out, const CScreenGroup& screen);
// Replaces the file with the bytes through a temporary file beside it, so
// that a failure leaves the old file; false on any failure.
bool Replace_file(const std::u16string& path, const std::string& bytes);
// Deletes what a save cut short left beside the project and client files
// of `folder`; the number deleted.
int Remove_unfinished_saves(const std::u16string& folder);

// Writers of the lists and the compact screen header, always tagged in
// the designer's files; false on a write failure.
bool Write_compact_screen_header(ReformatSink& out, const CapturedScreen& screen, bool tagged = true);
bool Write_modification_list(ReformatSink& out, const CScreenModifications* layout, bool tagged = true);
bool Write_test_list(ReformatSink& out, const VerificationList* list, bool tagged = true);
bool Write_support_list(ReformatSink& out, const SupportActionList* list, bool tagged = true);
bool Write_closing_list(ReformatSink& out, const ClosingActionList* list, bool tagged = true);
bool Write_result_list(ReformatSink& out, const SpeechResultList* list, bool tagged = true);

// The tagged captured-screen record (0xFFF1 ... 0xFFF2), version 3 with
// name and comment, rows as `layout` (a .qxtsc file has its own).
bool Write_screen_record(ReformatSink& out, const CapturedScreen& screen,
                         CaptureRowLayout layout = CaptureRowLayout::kDesignerFile);
// Reads one record into `screen` (rows it lacks keep their content), names
// it: an empty name becomes "Screen %d" (inside the import collection when
// there is one) from `*defaultNumber`, which then grows, and sets
// `*gotDefaultName`; with a forced import collection a named screen moves
// into it. Names are cut to 260 UTF-16 units on a character boundary.
int Read_screen_record(ReformatStream& in, HWND owner, bool tagged, CapturedScreen& screen,
                       CaptureRowLayout layout, const std::string& importCollection, bool forced,
                       int* defaultNumber, bool* gotDefaultName, WORD* following);
