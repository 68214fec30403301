// The rich edit control ("RichEdit20W"): text in runs of character
// formats (face, size in twips, bold, italic, underline, strike-out,
// protected, link, colour) and paragraphs with their own indents and
// spacing, drawn with gdi fonts at the screen's LOGPIXELSY, wrapped to the
// window and scrolled by lines. The class exists once the program has
// loaded "RICHED20.DLL" (LoadLibrary), as on the desktop system.
//
// Paragraphs end with a carriage return; a CR LF or a lone LF given to the
// control becomes one. WM_GETTEXT gives each paragraph end as CR LF.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/dialog.h"

#define RICHEDIT_CLASSW u"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSW

// Messages beyond the plain edit's.
#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_GETTEXTRANGE (WM_USER + 75)
// The plain edit's messages a rich edit also answers (the line messages
// are in dialog.h).
#define EM_SCROLL 0x00B5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7

// EM_SETCHARFORMAT's targets.
#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

// Character format fields (dwMask) and effects (dwEffects).
#define CFM_BOLD 0x00000001
#define CFM_ITALIC 0x00000002
#define CFM_UNDERLINE 0x00000004
#define CFM_STRIKEOUT 0x00000008
#define CFM_PROTECTED 0x00000010
#define CFM_LINK 0x00000020
#define CFM_SIZE 0x80000000
#define CFM_COLOR 0x40000000
#define CFM_FACE 0x20000000
#define CFM_OFFSET 0x10000000
#define CFM_CHARSET 0x08000000
#define CFM_ALL (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK | CFM_SIZE | \
                 CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET)
#define CFE_BOLD 0x0001
#define CFE_ITALIC 0x0002
#define CFE_UNDERLINE 0x0004
#define CFE_STRIKEOUT 0x0008
#define CFE_PROTECTED 0x0010
#define CFE_LINK 0x0020
#define CFE_AUTOCOLOR 0x40000000

// Paragraph format fields.
#define PFM_STARTINDENT 0x00000001
#define PFM_RIGHTINDENT 0x00000002
#define PFM_OFFSET 0x00000004
#define PFM_ALIGNMENT 0x00000008
#define PFM_OFFSETINDENT 0x80000000
#define PFM_SPACEBEFORE 0x00000040
#define PFM_SPACEAFTER 0x00000080
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
#define MAX_TAB_STOPS 32

// Event mask bits (EM_SETEVENTMASK) and the notifications they allow.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SELCHANGE 0x00080000
#define ENM_PROTECTED 0x00200000
#define ENM_LINK 0x04000000
#define EN_MSGFILTER 0x0700
#define EN_SELCHANGE 0x0702
#define EN_PROTECTED 0x0704
#define EN_LINK 0x070B

// EM_SETTARGETDEVICE with a null DC: line width 0 wraps to the window, 1
// does not wrap.

// EN_SELCHANGE's kinds of selection.
#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001

struct CHARRANGE {
  LONG cpMin;
  LONG cpMax;  // -1: to the end
};

struct TEXTRANGEW {
  CHARRANGE chrg;
  LPWSTR lpstrText;  // room for the range and a terminator
};
using TEXTRANGE = TEXTRANGEW;

struct CHARFORMATW {
  UINT cbSize;
  DWORD dwMask;
  DWORD dwEffects;
  LONG yHeight;  // twips
  LONG yOffset;
  COLORREF crTextColor;
  BYTE bCharSet;
  BYTE bPitchAndFamily;
  WCHAR szFaceName[LF_FACESIZE];
};
using CHARFORMAT = CHARFORMATW;

struct CHARFORMAT2W : CHARFORMATW {
  WORD wWeight;
  SHORT sSpacing;
  COLORREF crBackColor;
  DWORD lcid;
  DWORD dwReserved;
  SHORT sStyle;
  WORD wKerning;
  BYTE bUnderlineType;
  BYTE bAnimation;
  BYTE bRevAuthor;
  BYTE bReserved1;
};
using CHARFORMAT2 = CHARFORMAT2W;

struct PARAFORMAT {
  UINT cbSize;
  DWORD dwMask;
  WORD wNumbering;
  WORD wEffects;
  LONG dxStartIndent;
  LONG dxRightIndent;
  LONG dxOffset;
  WORD wAlignment;
  SHORT cTabCount;
  LONG rgxTabs[MAX_TAB_STOPS];
};

struct PARAFORMAT2 : PARAFORMAT {
  LONG dySpaceBefore;
  LONG dySpaceAfter;
  LONG dyLineSpacing;
  SHORT sStyle;
  BYTE bLineSpacingRule;
  BYTE bOutlineLevel;
  WORD wShadingWeight;
  WORD wShadingStyle;
  WORD wNumberingStart;
  WORD wNumberingStyle;
  WORD wNumberingTab;
  WORD wBorderSpace;
  WORD wBorderWidth;
  WORD wBorders;
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
};

struct ENPROTECTED {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

struct ENLINK {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
};

namespace qx::ui {

// Sizes are kept within these bounds, whatever a caller asks: a character
// of 0 or a million twips would make a line nobody can see or lay out.
inline constexpr LONG kMinCharTwips = 20;       // 1 point
inline constexpr LONG kMaxCharTwips = 1638 * 20;  // 1638 points
inline constexpr LONG kMaxParagraphTwips = 31680;  // 22 inches

// The rich edit library ("RICHED20.DLL", platform/riched20) tells when it
// is loaded and freed: the class exists only while it is loaded (and is
// registered again after the window module is reset for a test).
void RichEditLibraryLoaded(bool loaded);
void EnsureRichEditClass();
LRESULT RichEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qx::ui
