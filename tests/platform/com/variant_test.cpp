/*
 * Checks who owns what in COM's automation types: BSTR text, VARIANT values, byte SAFEARRAYs and
 * the argument list handed to an IDispatch call. The tests share nothing but the ComTest fixture,
 * which runs under two suite names. Ownership is shown by clearing one holder and reading through
 * another, and refused calls are followed by a look at what they left behind.
 */
#include <cstring>

#include "platform/com/variant.h"
#include "tests/platform/com/com_test.h"

namespace qx::test {
namespace {

using BstrTest = ComTest;
using VariantTest = ComTest;

TEST_F(BstrTest, LengthsCountCharactersOrBytesAndTextIsTerminated) {
  BSTR text = SysAllocString(u"page");
  EXPECT_EQ(SysStringLen(text), 4u);
  // Two bytes per UTF-16 unit, so 4 characters give 8; the terminator is in neither count.
  EXPECT_EQ(SysStringByteLen(text), 8u);
  EXPECT_EQ(text[4], 0);
  SysFreeString(text);

  // Embedded zeros stay, and a null source gives zeros.
  BSTR zeros = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(std::u16string(zeros, 3), std::u16string(u"a\0b", 3));
  SysFreeString(zeros);
  BSTR blank = SysAllocStringLen(nullptr, 2);
  // The third unit is the terminator. ORing the three lets one nonzero unit fail the check.
  EXPECT_EQ(blank[0] | blank[1] | blank[2], 0);
  SysFreeString(blank);

  // Binary data keeps an odd byte count and is still terminated.
  const char bytes[] = {'\x01', '\xFF', '\x00', 'z', '\x7F'};
  BSTR binary = SysAllocStringByteLen(bytes, 5);
  EXPECT_EQ(SysStringByteLen(binary), 5u);
  // The character count is the byte count halved and rounded down: 5 / 2 = 2.
  EXPECT_EQ(SysStringLen(binary), 2u);
  EXPECT_EQ(memcmp(binary, bytes, 5), 0);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(binary)[5], 0);
  SysFreeString(binary);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  // The source is a single character, so the refusal has to come before anything is copied from
  // it.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFF), nullptr) << "a length past what a BSTR holds is refused";
  SysFreeString(nullptr);
}

TEST_F(VariantTest, CopiesOwnTheirTextReferenceAndArray) {
  struct Counter final : qx::com::Object<IDispatch> {
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
      return DISP_E_MEMBERNOTFOUND;
    }
  };
  // There is no Release in this test: the reference made here passes to values[1], and clearing
  // the variants gives it back.
  auto* object = new Counter;

  VARIANT values[5];
  // The array starts out as garbage, and VariantClear decides by vt what to free, so each element
  // is made VT_EMPTY first.
  for (auto& v : values) VariantInit(&v);
  values[0].vt = VT_BSTR;
  values[0].bstrVal = SysAllocString(u"http://127.0.0.1/");
  values[1].vt = VT_DISPATCH;
  values[1].pdispVal = object;  // the variant takes the creator's reference
  values[2].vt = VT_ARRAY | VT_UI1;
  values[2].parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  BYTE* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(values[2].parray, reinterpret_cast<void**>(&data)), S_OK);
  memcpy(data, "a=1", 3);
  // Must come before the loop below: an array still being accessed makes VariantClear fail.
  ASSERT_EQ(SafeArrayUnaccessData(values[2].parray), S_OK);
  values[3].vt = VT_BOOL;
  values[3].boolVal = VARIANT_TRUE;
  values[4].vt = VT_UINT;
  values[4].uintVal = 7;

  for (auto& v : values) {
    VARIANT copy;
    // VariantCopy clears its destination first, so the destination needs a valid type.
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(copy.vt, v.vt);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // A plain struct assignment hands over ownership. Clearing `copy` as well would free the same
    // text or array twice.
    v = copy;  // the copy lives on after its source is gone
  }
  EXPECT_EQ(std::u16string(values[0].bstrVal), u"http://127.0.0.1/");
  // Copying an object variant shares the object, so the pointer is unchanged.
  EXPECT_EQ(values[1].pdispVal, object);
  ASSERT_EQ(SafeArrayAccessData(values[2].parray, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "a=1");
  EXPECT_EQ(VariantClear(&values[2]), DISP_E_ARRAYISLOCKED) << "an accessed array is not freed under its user";
  SafeArrayUnaccessData(values[2].parray);
  EXPECT_EQ(values[3].boolVal, VARIANT_TRUE);
  EXPECT_EQ(values[4].uintVal, 7u);
  // Succeeds for the array too, now that its access has ended; the refused clear left it in place.
  for (auto& v : values) EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST_F(VariantTest, ByReferenceValuesOwnNothingAndUnknownTypesAreRefused) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_BOOL;
  byRef.pboolVal = &cancel;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &byRef), S_OK);
  *copy.pboolVal = VARIANT_TRUE;
  EXPECT_EQ(cancel, VARIANT_TRUE) << "both point at the caller's flag";
  // Clearing a by-reference variant forgets the pointer and frees nothing, so `cancel` on the
  // stack may be its target.
  EXPECT_EQ(VariantClear(&copy), S_OK);

  VARIANT odd;
  VariantInit(&odd);
  odd.vt = 99;
  EXPECT_EQ(VariantCopy(&copy, &odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  // A refused clear leaves the type as it was instead of resetting it to VT_EMPTY.
  EXPECT_EQ(odd.vt, 99);
}

TEST_F(VariantTest, ByteVectorsKnowTheirBoundsAndRefuseOtherShapes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 5, 10);
  ASSERT_NE(array, nullptr);
  LONG low = 0, high = 0;
  EXPECT_EQ(SafeArrayGetLBound(array, 1, &low), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(array, 1, &high), S_OK);
  EXPECT_EQ(low, 5);
  // The second argument is the lower bound and the third the element count: 5 + 10 - 1 = 14.
  EXPECT_EQ(high, 14);
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  // Dimensions count from 1, so a vector has no dimension 2.
  EXPECT_EQ(SafeArrayGetLBound(array, 2, &low), DISP_E_BADINDEX);
  // Nothing has accessed the array yet, so there is no access to end.
  EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);
  EXPECT_EQ(SafeArrayDestroy(array), S_OK);

  EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);
  // 0x7FFFFFFF + 2 - 1 is one more than the largest LONG.
  EXPECT_EQ(SafeArrayCreateVector(VT_UI1, 0x7FFFFFFF, 2), nullptr) << "the upper bound would not be a LONG";
  SAFEARRAY* empty = SafeArrayCreateVector(VT_UI1, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
  // An empty vector ends one below its lower bound: 0 + 0 - 1 = -1.
  EXPECT_EQ(high, -1);
  SafeArrayDestroy(empty);
}

TEST_F(VariantTest, DispatchArgumentsAreStoredLastFirst) {
  qx::com::DispatchArguments arguments;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  ASSERT_TRUE(arguments.AddText(u"first"));
  ASSERT_TRUE(arguments.AddI4(2));
  ASSERT_TRUE(arguments.AddByRef(VT_BOOL, &cancel));
  DISPPARAMS* parameters = arguments.Parameters();
  ASSERT_EQ(parameters->cArgs, 3u);
  // IDispatch expects its arguments in reverse, so the last one added is at index 0 and the first
  // at cArgs - 1.
  EXPECT_EQ(parameters->rgvarg[0].vt, VT_BYREF | VT_BOOL);
  EXPECT_EQ(parameters->rgvarg[1].lVal, 2);
  EXPECT_EQ(std::u16string(parameters->rgvarg[2].bstrVal), u"first");
  // Adds the values 3 to 15, 13 more on top of 3, which fills the list to 16.
  for (int i = 3; i < 16; ++i) ASSERT_TRUE(arguments.AddI4(i));
  EXPECT_FALSE(arguments.AddI4(16)) << "a seventeenth argument is refused, not dropped silently";
  EXPECT_EQ(arguments.Parameters()->cArgs, 16u);
}

}  // namespace
}  // namespace qx::test
