// Printing: no printer is installed, and printing, its preview and its
// setup tell the person so and are cancelled. A test installs the
// recording printer instead: its print dialog takes an answer queued by the
// test (else it is cancelled), and the printer is a page in memory whose
// every finished page is recorded as a picture, kept for tests and, when a
// folder is named, written there as a PNG file.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi_draw.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/gdi.h"

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_PRINTSETUP 0x00000040
#define PD_RETURNDC 0x00000100
#define PD_RETURNDEFAULT 0x00000400
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_USEDEVMODECOPIES 0x00040000

class CPrintDialog : public CDialog {
  DECLARE_DYNAMIC(CPrintDialog)
 public:
  explicit CPrintDialog(BOOL printSetupOnly,
                        DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                      PD_NOSELECTION,
                        CWnd* parent = nullptr);
  ~CPrintDialog() override;
  // IDOK with a printer DC (unless only setting up), IDCANCEL otherwise;
  // without a printer the person is told first.
  INT_PTR DoModal() override;
  // The default printer's DC without asking; null when none (untold).
  HDC CreatePrinterDC();
  HDC GetPrinterDC() const { return m_pd.hDC; }
  BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
  int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
  int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }
  int GetCopies() const { return m_pd.nCopies; }
  CString GetDeviceName() const;

  struct {
    DWORD Flags = 0;
    WORD nFromPage = 1;
    WORD nToPage = 0xFFFF;
    WORD nMinPage = 1;
    WORD nMaxPage = 0xFFFF;
    WORD nCopies = 1;
    HDC hDC = nullptr;
  } m_pd;
};

// What a view's printing knows of the job.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;
  void SetMinPage(UINT page) { m_pPD->m_pd.nMinPage = static_cast<WORD>(page); }
  void SetMaxPage(UINT page) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(page); }
  UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  UINT GetFromPage() const;
  UINT GetToPage() const;

  CPrintDialog* m_pPD;
  BOOL m_bPreview = FALSE;
  BOOL m_bDirect = FALSE;
  BOOL m_bContinuePrinting = TRUE;
  UINT m_nCurPage = 1;
  RECT m_rectDraw{0, 0, 0, 0};
};

namespace qx::mfc {

// The recording printer's page: 8.5 by 11 inches at 100 dots an inch.
inline constexpr int kPrinterPageWidth = 850;
inline constexpr int kPrinterPageHeight = 1100;
inline constexpr int kPrinterDotsPerInch = 100;

struct PrintAnswer {
  int result = IDOK;  // IDOK or IDCANCEL
  int fromPage = 0;   // 0: all pages
  int toPage = 0;
  int copies = 1;
};
// Test control: the next print dialog takes this answer.
void QueuePrintDialogAnswer(const PrintAnswer& answer);
// Test control: the recording printer is installed (none at first, and
// after ResetPrintingForTest).
void InstallRecordingPrinter(bool installed);
// Whether a printer is installed; when none is, the person is told so in a
// message box, and printing is to be cancelled.
bool PrinterInstalledOrTold();

// The default printer's page orientation (portrait at first); a landscape
// page is 1100 by 850 dots.
void SetDefaultPrinterLandscape(bool landscape);
bool DefaultPrinterLandscape();
// The recording printer's page size in the default orientation.
SIZE PrinterPageSize();

struct PrintedPage {
  std::u16string document;
  int page = 0;
  bool preview = false;
  bool landscape = false;
  qx::gdi::Image image;
  std::string pngPath;  // where it was written, empty when not
};
// Every page finished since the last call, oldest first.
std::vector<PrintedPage> TakePrintedPages();
// Test control: finished pages are also written as PNG files into the
// host folder `folder` (empty: not written).
void WritePrintedPagesTo(const std::string& folder);
// How many print dialogs were asked for since the last call.
int TakePrintDialogCount();
// Test control: no queued answers, pages, count or folder.
void ResetPrintingForTest();

// The printing steps of a recording printer's DC.
int StartDoc(HDC dc, const WCHAR* document, bool preview = false);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
// A new recording printer's DC (a page in memory); DeletePrinterDC frees it.
HDC CreateRecordingPrinterDC();
void DeletePrinterDC(HDC dc);

}  // namespace qx::mfc
