/*
 * Checks the text form of GUIDs, the apartment state of each thread, and the creation of
 * registered classes. Widget and its factory serve as the registered class, so a creation call
 * runs from the registry through the factory to the object. The fixture compares the count of live
 * objects before and after each case, so a reference left open anywhere, the factory's included,
 * fails the test. Apartment cases run on threads of their own because the mode belongs to the
 * thread.
 */
#include <thread>

#include "tests/platform/com/com_test.h"

namespace qx::test {
namespace {

// The last eight bytes print as the groups 0123 and 456789ABCDEF, so a swapped byte in any field
// shows in the text.
constexpr GUID kSample = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
constexpr CLSID kWidget = {0x6B0F3D2E, 0x1C4A, 0x4E8B, {0x9A, 0x51, 0x2D, 0x7C, 0x88, 0x10, 0x42, 0x3F}};
constexpr IID kIWidget = {0x6B0F3D2F, 0x1C4A, 0x4E8B, {0x9A, 0x51, 0x2D, 0x7C, 0x88, 0x10, 0x42, 0x3F}};

struct IWidget : IUnknown {
  static constexpr const IID& kIid = kIWidget;
  virtual int Answer() = 0;
};

class Widget final : public qx::com::Object<IWidget> {
 public:
  int Answer() override { return 42; }
};

class WidgetFactory final : public qx::com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new object starts with one reference, held here. QueryInterface adds the caller's and
    // Release drops the first, so the caller ends up with the sole reference; if the interface is
    // refused, Release destroys the widget.
    auto* widget = new Widget;
    HRESULT hr = widget->QueryInterface(iid, object);
    widget->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

using GuidTest = ComTest;

TEST_F(GuidTest, TextRoundTripsInUpperCaseWithBraces) {
  WCHAR text[39];
  // The text has 38 characters and the terminator makes 39, which is also the count returned. A
  // buffer of 38 is therefore one too short.
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  GUID back{};
  EXPECT_EQ(IIDFromString(u"{01234567-89ab-cdef-0123-456789abcdef}", &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(back, kSample));
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0) << "a short buffer is refused, not overrun";
  LPOLESTR allocated = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &allocated), S_OK);
  EXPECT_EQ(std::u16string(allocated), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  CoTaskMemFree(allocated);
}

TEST_F(GuidTest, MalformedTextIsRefused) {
  // In order: empty, no closing brace, no braces, a digit that is not hexadecimal, a wrong
  // separator, text after the end, and a hyphen one place early with the total length unchanged.
  for (const char16_t* text : {u"", u"{01234567-89AB-CDEF-0123-456789ABCDEF", u"01234567-89AB-CDEF-0123-456789ABCDEF",
                               u"{01234567-89AB-CDEF-0123-456789ABCDEG}", u"{01234567+89AB-CDEF-0123-456789ABCDEF}",
                               u"{01234567-89AB-CDEF-0123-456789ABCDEF}x", u"{0123456-789AB-CDEF-0123-456789ABCDEF}"}) {
    GUID guid = kSample;
    EXPECT_EQ(IIDFromString(text, &guid), E_INVALIDARG) << std::string(text, text + wcslen(text));
  }
  CLSID clsid;
  EXPECT_EQ(CLSIDFromString(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
  // clsid was not initialized, so this shows that the failed lookup itself wrote the null id.
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_NULL));
}

class ApartmentTest : public ComTest {
 protected:
  // Each case runs on a new thread, which starts outside any apartment.
  template <class Body>
  void OnNewThread(Body body) {
    // Joining here ends the body before the fixture's TearDown counts the live objects. An ASSERT
    // that fails inside the body leaves only the body, not the test.
    std::thread(body).join();
  }
};

TEST_F(ApartmentTest, ModeIsFixedByTheFirstCallAndCountedUntilBalanced) {
  OnNewThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE still counts as a call to balance, while RPC_E_CHANGED_MODE does not. The count goes
    // 1, 2, stays 2 at the refusal, then drops to 1 and 0, and only at 0 is the other mode
    // accepted.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE) << "one call still open";
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "left, so a new mode may be chosen";
    CoUninitialize();
    CoUninitialize();  // one too many changes nothing
    EXPECT_EQ(CoInitializeEx(nullptr, 0x1234), E_INVALIDARG);
  });
}

TEST_F(ApartmentTest, EachThreadHasItsOwnApartment) {
  OnNewThread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The inner thread gets S_OK for a different mode while the outer one is still inside its
    // apartment; shared state would give RPC_E_CHANGED_MODE.
    std::thread([] { EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); CoUninitialize(); }).join();
    CoUninitialize();
  });
}

TEST_F(ApartmentTest, ClassesAreCreatedByClsidAndProgIdOnlyInsideAnApartment) {
  auto* factory = new WidgetFactory;
  ASSERT_EQ(qx::com::RegisterComClass(kWidget, u"Sablirox.Widget", factory), S_OK);
  // The registration holds a reference of its own, so the factory lives on until the class is
  // unregistered.
  factory->Release();
  OnNewThread([] {
    IWidget* widget = nullptr;
    EXPECT_EQ(CoCreateInstance(kWidget, nullptr, CLSCTX_INPROC_SERVER, kIWidget, reinterpret_cast<void**>(&widget)),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"sablirox.widget", &clsid), S_OK) << "ProgIDs ignore case";
    EXPECT_EQ(CLSIDFromString(u"Sablirox.Widget", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIWidget, reinterpret_cast<void**>(&widget)), S_OK);
    EXPECT_EQ(widget->Answer(), 42);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Starts as a non-null value so that the check below proves a refused QueryInterface clears
    // the pointer.
    IDispatch* dispatch = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(widget->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    EXPECT_EQ(dispatch, nullptr);
    IUnknown* aggregated = nullptr;
    // A non-null outer object asks for aggregation, and the factory's refusal must reach the
    // caller unchanged.
    EXPECT_EQ(CoCreateInstance(kWidget, unknown, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    // widget and unknown each hold one reference to the same object, so the releases return 1 and
    // then 0.
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(widget->Release(), 0u);
    EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&aggregated)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
  });
  // Must come before TearDown, because the registered factory counts as a live object.
  EXPECT_EQ(qx::com::UnregisterComClass(kWidget), S_OK);
  EXPECT_EQ(qx::com::UnregisterComClass(kWidget), REGDB_E_CLASSNOTREG);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Sablirox.Widget", &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace qx::test
