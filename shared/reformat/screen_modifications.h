// The reformatted layout of a recognised host screen: a grid of its own
// size that the screen view shows instead of the host screen, with its own
// font size and background colour, rebuilt from its items every time the
// view redraws it. The items are fixed or variable texts, regions copied
// from the host screen (optionally restyled and enlarged), and field values
// that the runtime writes into the host's input fields when the screen is
// entered (they draw nothing).
//
// The grids follow the screen view's cell convention: characters below 5
// are markers (1 right half of a wide character, 2 of a double-width one,
// 3 of a double-height one's upper row, 4 its lower row); a blank is a
// space without combining characters.
#pragma once

#include "platform/windows.h"
#include "shared/reformat/reformat_io.h"
#include "shared/reformat/reformat_types.h"

class CScreenModifications;
class CReformatActionBase;

// Type codes of the screen items.
enum ReformatActionType : int {
  kActionText = 0,
  kActionCopyRegion = 1,
  kActionFieldValue = 2,
};

// Size modes of texts and restyled copies.
constexpr int kSizeNormal = 0;
constexpr int kSizeDoubleWidth = 1;
constexpr int kSizeDoubleWidthHeight = 2;

// Restyle modes of a copy region: 0 plain, 1 always restyled, 2 and 3
// restyled only while the host cursor lies inside the region.
constexpr DWORD kRestyleNone = 0;
constexpr DWORD kRestyleAlways = 1;

// A layout is at most this large: more would only ask a crafted file's
// allocation of the reader (the designer makes at most 28 x 132).
constexpr int kMaxLayoutRows = 255;
constexpr int kMaxLayoutColumns = 255;

// The host screen's planes as the view hands them to a build: row stride
// columns + 1.
struct HostPlanes {
  const WORD* chars;
  const ScriptingChars* scripting;
  const DisplayAttribute* attributes;
  int cursorRow;
  int cursorColumn;
  int rows;
  int columns;
};

class CReformatActionBase {
 public:
  virtual ~CReformatActionBase() = default;
  virtual CScreenModifications* GetOwner() const { return m_pOwner; }
  virtual int GetType() const = 0;
  // Writes the item's cells into its owner's grid; 0 when nothing fits.
  virtual int Build(const HostPlanes& host) = 0;
  // Cells covered on the reformatted screen, and read on the host screen.
  virtual ReformatRect GetRegion() const = 0;
  virtual ReformatRect GetSourceRegion() const = 0;
  virtual void SetPosition(int row, int column) = 0;
  virtual void Describe(WCHAR* out, int capacity) const = 0;
  // A copy owned by `owner` (not appended; texts rebuild their cells with
  // its services); null without memory.
  virtual CReformatActionBase* Clone(CScreenModifications* owner) const = 0;
  virtual bool IsEqual(const CReformatActionBase* other) const = 0;
  virtual bool Read(ReformatStream& in, HWND owner, bool withTags) = 0;
  virtual bool Write(ReformatSink& out, bool withTags) const = 0;
  virtual WORD Tag() const = 0;

  CScreenModifications* m_pOwner = nullptr;
  CReformatActionBase* m_pNext = nullptr;
};

// Type 0: a fixed text or a persistent script variable's value.
class CReformatActionText : public CReformatActionBase {
 public:
  int GetType() const override { return kActionText; }
  int Build(const HostPlanes& host) override;
  ReformatRect GetRegion() const override;
  ReformatRect GetSourceRegion() const override { return kNoRegion; }
  void SetPosition(int row, int column) override;
  void Describe(WCHAR* out, int capacity) const override;
  CReformatActionBase* Clone(CScreenModifications* owner) const override;
  bool IsEqual(const CReformatActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagText; }

  bool IsVariable() const { return m_bVariable != 0; }
  const char* GetText() const { return m_szText; }
  const WORD* GetCells() const { return m_awCells; }
  DisplayAttribute GetAttribute() const { return m_dwAttribute; }
  int GetSizeMode() const { return m_nSizeMode; }
  int GetCellCount() const { return m_nCellCount; }
  // A literal UTF-8 text, or the name of the variable whose value is shown;
  // either lays out its cells at once.
  void SetText(const char* text, DisplayAttribute attribute, int sizeMode);
  void SetVariable(const char* name, DisplayAttribute attribute, int sizeMode);

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_bVariable = 0;
  char m_szText[1197]{};
  WORD m_awCells[kReformatCells]{};
  ScriptingChars m_aScripting[kReformatCells]{};
  WORD m_awLowerCells[kReformatCells]{};  // the lower row of double height
  ScriptingChars m_aLowerScripting[kReformatCells]{};
  DisplayAttribute m_dwAttribute = 0;
  int32_t m_nSizeMode = kSizeNormal;
  int32_t m_nCellCount = 0;
  // The designer's: typed by the user (1) or copied from a captured screen
  // (0), and shown only with the cursor; neither is in the file.
  int32_t m_bTyped = 0;
  int32_t m_bCursorOnly = 0;

 private:
  void LayOut(const char* utf8);
};

// Type 1: a rectangle of the host screen shown at a target position.
class CReformatActionCopyRegion : public CReformatActionBase {
 public:
  int GetType() const override { return kActionCopyRegion; }
  int Build(const HostPlanes& host) override;
  ReformatRect GetRegion() const override;
  ReformatRect GetSourceRegion() const override;
  void SetPosition(int row, int column) override;
  void Describe(WCHAR* out, int capacity) const override;
  CReformatActionBase* Clone(CScreenModifications* owner) const override;
  bool IsEqual(const CReformatActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagCopyRegion; }

  void SetStyle(DWORD restyleMode, DisplayAttribute attribute, int sizeMode);
  // The restyle applies now: always, or while the cursor is inside.
  bool Restyled(bool underCursor) const;

  int32_t m_nSourceRow = 0;
  int32_t m_nSourceColumn = 0;
  int32_t m_nTargetRow = 0;
  int32_t m_nTargetColumn = 0;
  int32_t m_nHeight = 0;
  int32_t m_nWidth = 0;
  DWORD m_dwRestyleMode = kRestyleNone;
  DisplayAttribute m_dwRestyleAttribute = 0;
  int32_t m_nSizeMode = kSizeNormal;
  int32_t m_bCursorOnly = 0;  // the designer's; not in the file

 private:
  void PlainCopy(const HostPlanes& host);
  void RestyledCopy(const HostPlanes& host);
};

// Type 2: the value written into the host input field at (row, column)
// when the screen is entered.
class CReformatActionFieldValue : public CReformatActionBase {
 public:
  int GetType() const override { return kActionFieldValue; }
  int Build(const HostPlanes&) override { return 0; }
  ReformatRect GetRegion() const override { return kNoRegion; }
  ReformatRect GetSourceRegion() const override;
  void SetPosition(int, int) override {}
  void Describe(WCHAR* out, int capacity) const override;
  CReformatActionBase* Clone(CScreenModifications* owner) const override;
  bool IsEqual(const CReformatActionBase* other) const override;
  bool Read(ReformatStream& in, HWND owner, bool withTags) override;
  bool Write(ReformatSink& out, bool withTags) const override;
  WORD Tag() const override { return kTagFieldValue; }

  int GetRow() const { return m_nRow; }
  int GetColumn() const { return m_nColumn; }
  int GetLength() const { return m_nLength; }
  const char* GetValue() const { return m_szValue; }
  const WORD* GetCells() const { return m_awCells; }
  const ScriptingChars* GetScripting() const { return m_aScripting; }
  int GetCellCount() const { return m_nCellCount; }
  // Keeps what fits of the UTF-8 value (999 bytes, whole characters) and
  // lays out at most `length` cells of it.
  void SetValue(const char* value);

  int32_t m_nRow = 0;
  int32_t m_nColumn = 0;
  int32_t m_nLength = 0;
  char m_szValue[1000]{};
  WORD m_awCells[kReformatCells]{};
  ScriptingChars m_aScripting[kReformatCells]{};
  int32_t m_nCellCount = 0;
};

using ReformatActionList = ReformatItemList<CReformatActionBase>;

class CScreenModifications {
 public:
  explicit CScreenModifications(const ReformatServices* services = nullptr)
      : m_pServices(services) {}
  ~CScreenModifications();
  CScreenModifications(const CScreenModifications&) = delete;
  CScreenModifications& operator=(const CScreenModifications&) = delete;

  // Geometry and font size; allocates the grids for rows x columns cells
  // (none for 0 cells), deletes the items, background 0, and clears the
  // grid with attribute 7. False without memory (the grid is then empty).
  bool SetSize(WORD rows, WORD columns, WORD fontSize);
  void AddItem(CReformatActionBase* item);
  bool HasItems() const { return !m_items.Empty(); }

  WORD m_wRows = 0;
  WORD m_wColumns = 0;
  WORD m_wFontSize = 0;  // 0: the view's own size
  DWORD m_dwCellCapacity = 0;
  WORD* m_pChars = nullptr;
  ScriptingChars* m_pScriptingChars = nullptr;
  DisplayAttribute* m_pAttributes = nullptr;
  DWORD* m_pColorWords = nullptr;  // the designer's colour words, one a cell
  ReformatActionList m_items;
  int32_t m_nCursorRow = 0;  // where the host cursor shows; 0 when no region holds it
  int32_t m_nCursorColumn = 0;
  BYTE m_bBackground = 0;  // palette index + 1; 0: the view's own
  // Variables, widths and Thai cells for the texts; null: none of them.
  const ReformatServices* m_pServices = nullptr;

  // Grid access for the items' builds; null outside the grid.
  size_t CellIndex(int row, int column) const {
    return static_cast<size_t>(row) * m_wColumns + static_cast<size_t>(column);
  }
  bool InGrid(int row, int column) const {
    return m_dwCellCapacity && row >= 0 && row < m_wRows && column >= 0 && column < m_wColumns;
  }
  void PutCell(int row, int column, WORD character, ScriptingChars scripting,
               DisplayAttribute attribute);
};

// New rows and columns: the grids grow when needed (their contents are not
// kept); when the layout shrinks, items that start below the new last row
// or right of the new last column move onto it; then the grid is cleared
// with attribute 7. False without memory.
bool Resize_screen_modifications(CScreenModifications* layout, WORD rows, WORD columns);
// Every cell a blank with the attribute; the cursor position (0, 0).
void Clear_screen_modifications(CScreenModifications* layout, DisplayAttribute attribute);
// Frees the grids and deletes every item.
void Free_screen_modifications(CScreenModifications* layout);

// Clears the layout's grid with the blank attribute and lets every item, in
// list order, write itself from the host planes (stride host columns + 1).
// Returns 1, or 0 without a layout or planes.
int Build_reformatted_screen(CScreenModifications* layout, const WORD* chars,
                             const ScriptingChars* scripting, const DisplayAttribute* attributes,
                             int cursorRow, int cursorColumn, int rows, int columns,
                             DisplayAttribute blankAttribute);
// Fills the caller's rows x (columns + 1) cells with blanks, no combining
// characters and attribute 7, then copies the overlapping part of the grid.
void Copy_reformatted_screen(const CScreenModifications* layout, WORD* chars,
                             ScriptingChars* scripting, DisplayAttribute* attributes, int rows,
                             int columns);
// Converts a cell between the layout and the host screen through the first
// copy region, in item order, that holds it; 0 when none does.
int Map_reformatted_to_host_position(const CScreenModifications* layout, int* row, int* column);
int Map_host_to_reformatted_position(const CScreenModifications* layout, int* row, int* column);

// Modifications body (0xFFE1 ... 0xFFE2 with tags): version 1-3, rows,
// columns, font size (2, 3), the items, background (3). Reading into an
// object that already holds items (a second section of one screen) keeps
// them where they are. 1, or 0 on failure (the items read before it stay).
int Load_screen_modifications(CScreenModifications* layout, ReformatStream& in, HWND owner,
                              int withTags);
int Write_screen_modifications(const CScreenModifications* layout, ReformatSink& out,
                               int withTags);
// Whether two layouts have the same geometry, font size, background and
// items.
bool Screen_modifications_equal(const CScreenModifications* a, const CScreenModifications* b);
