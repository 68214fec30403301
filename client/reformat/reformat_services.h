// What the shared reformatter items get from the client: the active
// session's screen view as read-only cells, the persistent script
// variables, the active session's character widths and the Thai cells,
// and the client's message box.
#pragma once

#include "shared/reformat/reformat_types.h"

class CScreenView;

// The view's live planes as the verification tests read them; a view of
// null has no cells.
class CScreenViewCells : public ReformatCells {
 public:
  explicit CScreenViewCells(CScreenView* view) : view_(view) {}
  const WORD* Chars(int row, int column, int count) override;
  const ScriptingChars* Scripting(int row, int column, int count) override;
  const DisplayAttribute* Attributes(int row, int column, int count) override;
  bool Cursor(int* row, int* column) override;

 private:
  // Whether `count` cells from (row, column) lie inside the view's planes.
  bool Fits(int row, int column, int count) const;
  CScreenView* view_;
};

// The services every layout the client loads uses.
const ReformatServices* Client_reformat_services();
// Shows the shared code's messages through the client's Message_box.
void Install_reformat_message_box();
