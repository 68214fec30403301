/*
 * Imitates a printer with a bitmap in memory: what is drawn on its DC is copied at EndPage into a
 * list that TakePrintedPages empties. One PrintState behind one lock holds the open jobs by HDC,
 * the queued dialog answers and the recorded pages. A job runs CreateRecordingPrinterDC, StartDoc,
 * StartPage and EndPage for each page, EndDoc, then DeletePrinterDC; the page steps and EndDoc
 * return 0 unless a document is started. The lock is not recursive, so a function that takes it
 * must not be called while it is held.
 */
#include "platform/mfc/print.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/mfc/message.h"

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

namespace {

struct Job {
  HBITMAP page = nullptr;
  // A bitmap cannot be deleted while selected into a DC, so the object the DC came with is kept to
  // be selected back first.
  HGDIOBJ before = nullptr;
  std::u16string document;
  bool started = false;
  bool preview = false;
  int pages = 0;
};

struct PrintState {
  std::mutex lock;
  std::deque<qx::mfc::PrintAnswer> answers;
  std::vector<qx::mfc::PrintedPage> pages;
  std::map<HDC, Job> jobs;
  std::string folder;
  int dialogs = 0;
  bool landscape = false;
  bool installed = false;
};

PrintState& State() {
  static PrintState state;
  return state;
}

// The page white again.
void ClearPage(HDC dc) {
  // PrinterPageSize takes the state's lock, so ClearPage must be called without it.
  const SIZE size = qx::mfc::PrinterPageSize();
  RECT page{0, 0, size.cx, size.cy};
  HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::FillRect(dc, &page, white);
}

}  // namespace

namespace qx::mfc {

void SetDefaultPrinterLandscape(bool landscape) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().landscape = landscape;
}

bool DefaultPrinterLandscape() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().landscape;
}

SIZE PrinterPageSize() {
  return DefaultPrinterLandscape() ? SIZE{kPrinterPageHeight, kPrinterPageWidth}
                                   : SIZE{kPrinterPageWidth, kPrinterPageHeight};
}

void QueuePrintDialogAnswer(const PrintAnswer& answer) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().answers.push_back(answer);
}

std::vector<PrintedPage> TakePrintedPages() {
  std::lock_guard<std::mutex> hold(State().lock);
  std::vector<PrintedPage> taken;
  taken.swap(State().pages);
  return taken;
}

void WritePrintedPagesTo(const std::string& folder) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().folder = folder;
}

int TakePrintDialogCount() {
  std::lock_guard<std::mutex> hold(State().lock);
  const int count = State().dialogs;
  State().dialogs = 0;
  return count;
}

void InstallRecordingPrinter(bool installed) {
  std::lock_guard<std::mutex> hold(State().lock);
  State().installed = installed;
}

bool PrinterInstalledOrTold() {
  {
    // The lock is given up before the message box, which waits for the person and would otherwise
    // block other printing calls.
    std::lock_guard<std::mutex> hold(State().lock);
    if (State().installed) return true;
  }
  ShowFrameworkMessage(FrameworkText(kTextNoPrinter), MB_OK | MB_ICONEXCLAMATION);
  return false;
}

void ResetPrintingForTest() {
  // Open jobs are left alone: DeletePrinterDC needs their entries to free the bitmap and the DC.
  std::lock_guard<std::mutex> hold(State().lock);
  State().installed = false;
  State().answers.clear();
  State().pages.clear();
  State().folder.clear();
  State().dialogs = 0;
  State().landscape = false;
}

HDC CreateRecordingPrinterDC() {
  const SIZE size = PrinterPageSize();
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made from the screen DC, because a bitmap compatible with a fresh memory DC would be
  // monochrome.
  HBITMAP page = ::CreateCompatibleBitmap(screen, size.cx, size.cy);
  ::ReleaseDC(nullptr, screen);
  if (dc == nullptr || page == nullptr) {
    if (dc != nullptr) ::DeleteDC(dc);
    if (page != nullptr) ::DeleteObject(page);
    return nullptr;
  }
  Job job;
  job.page = page;
  job.before = ::SelectObject(dc, page);
  ClearPage(dc);
  std::lock_guard<std::mutex> hold(State().lock);
  State().jobs[dc] = job;
  return dc;
}

void DeletePrinterDC(HDC dc) {
  Job job;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    // An unknown or already deleted DC is ignored. Taking the entry out under the lock makes sure
    // that a second call finds nothing to free.
    auto found = State().jobs.find(dc);
    if (found == State().jobs.end()) return;
    job = found->second;
    State().jobs.erase(found);
  }
  ::SelectObject(dc, job.before);
  ::DeleteObject(job.page);
  ::DeleteDC(dc);
}

int StartDoc(HDC dc, const WCHAR* document, bool preview) {
  std::lock_guard<std::mutex> hold(State().lock);
  auto found = State().jobs.find(dc);
  // One document at a time: a second StartDoc before EndDoc answers 0 and leaves the running one
  // unchanged.
  if (found == State().jobs.end() || found->second.started) return 0;
  found->second.started = true;
  found->second.document = document != nullptr ? document : u"";
  found->second.pages = 0;
  found->second.preview = preview;
  return 1;
}

int StartPage(HDC dc) {
  {
    std::lock_guard<std::mutex> hold(State().lock);
    auto found = State().jobs.find(dc);
    if (found == State().jobs.end() || !found->second.started) return 0;
  }
  ClearPage(dc);
  return 1;
}

int EndPage(HDC dc) {
  PrintedPage page;
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    auto found = State().jobs.find(dc);
    if (found == State().jobs.end() || !found->second.started) return 0;
    page.document = found->second.document;
    // Counted up before it is stored, so a document's first page is 1 and its file is page-1.png.
    page.page = ++found->second.pages;
    page.preview = found->second.preview;
    page.landscape = State().landscape;
    folder = State().folder;
  }
  // Capturing and writing run without the lock, on the values copied above. A failed capture
  // records no page; a failed write still records it, with an empty path.
  if (!qx::gdi::CaptureDc(dc, page.image)) return 0;
  if (!folder.empty()) {
    page.pngPath = folder + "/page-" + std::to_string(page.page) + ".png";
    if (!qx::gdi::WritePng(page.image, page.pngPath)) page.pngPath.clear();
  }
  std::lock_guard<std::mutex> hold(State().lock);
  State().pages.push_back(std::move(page));
  return 1;
}

int EndDoc(HDC dc) {
  std::lock_guard<std::mutex> hold(State().lock);
  auto found = State().jobs.find(dc);
  if (found == State().jobs.end() || !found->second.started) return 0;
  // The entry stays, so the same DC can start another document.
  found->second.started = false;
  return 1;
}

}  // namespace qx::mfc

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent) {
  m_pParentWnd = parent;
  m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
}

CPrintDialog::~CPrintDialog() {
  // The dialog owns its DC: a handle from GetPrinterDC is dead once the dialog is gone.
  if (m_pd.hDC != nullptr) qx::mfc::DeletePrinterDC(m_pd.hDC);
}

INT_PTR CPrintDialog::DoModal() {
  if (!qx::mfc::PrinterInstalledOrTold()) return IDCANCEL;
  qx::mfc::PrintAnswer answer;
  // A PrintAnswer starts as IDOK, but an empty queue has to count as cancelled.
  answer.result = IDCANCEL;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    ++State().dialogs;
    if (!State().answers.empty()) {
      answer = State().answers.front();
      State().answers.pop_front();
    }
  }
  // Nobody in front of the recording printer: the dialog is cancelled.
  if (answer.result != IDOK) return IDCANCEL;
  m_pd.nCopies = static_cast<WORD>(answer.copies > 0 ? answer.copies : 1);
  // The range never runs backwards: from 5 to 3 becomes 5 to 5. A from page of 0 leaves the range
  // and its flags as they were.
  if (answer.fromPage > 0) {
    m_pd.Flags = (m_pd.Flags & ~PD_NOPAGENUMS) | PD_PAGENUMS;
    m_pd.nFromPage = static_cast<WORD>(answer.fromPage);
    m_pd.nToPage = static_cast<WORD>(answer.toPage >= answer.fromPage ? answer.toPage : answer.fromPage);
  }
  if ((m_pd.Flags & PD_PRINTSETUP) == 0) {
    if (m_pd.hDC == nullptr) m_pd.hDC = qx::mfc::CreateRecordingPrinterDC();
    if (m_pd.hDC == nullptr) return IDCANCEL;
  }
  return IDOK;
}

HDC CPrintDialog::CreatePrinterDC() {
  // The DC held so far is freed, so handles fetched before this call stop being valid.
  if (m_pd.hDC != nullptr) qx::mfc::DeletePrinterDC(m_pd.hDC);
  m_pd.hDC = nullptr;
  bool installed = false;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    installed = State().installed;
  }
  if (installed) m_pd.hDC = qx::mfc::CreateRecordingPrinterDC();
  return m_pd.hDC;
}

CString CPrintDialog::GetDeviceName() const { return CString(u"Recording printer"); }

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION)) {}

CPrintInfo::~CPrintInfo() { delete m_pPD; }

// Clips the dialog's range to the document's: when pages 2 to 9 are asked for and the document has
// 1 to 4, this gives 2 and GetToPage gives 4.
UINT CPrintInfo::GetFromPage() const {
  return m_pPD->PrintRange() ? std::max<UINT>(m_pPD->m_pd.nFromPage, GetMinPage()) : GetMinPage();
}

UINT CPrintInfo::GetToPage() const {
  return m_pPD->PrintRange() ? std::min<UINT>(m_pPD->m_pd.nToPage, GetMaxPage()) : GetMaxPage();
}
