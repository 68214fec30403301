// The COM subset the WEB session and its controls use: result codes, the
// core interfaces in the device's method order, apartments, the class
// registry, task memory, and (through the headers included below) BSTR,
// VARIANT, SAFEARRAY, global memory with its streams and connection
// points. Objects are in-process and called directly from any thread.
#pragma once

#include <atomic>
#include <new>

#include "platform/com/guid.h"
#include "platform/core/strings.h"
#include "platform/time/time.h"

// Result codes.
#define E_NOTIMPL ((HRESULT)0x80004001)
// Object::QueryInterface answers this when Find returns null; the caller's out pointer has then
// already been set to null, not left untouched.
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_ABORT ((HRESULT)0x80004004)
#define E_PENDING ((HRESULT)0x8000000A)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
// Codes of the form 0x8007xxxx carry a Win32 error in their low 16 bits: 5 is access denied here,
// and the 6 in E_HANDLE is invalid handle.
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_HANDLE ((HRESULT)0x80070006)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3)
#define DISP_E_UNKNOWNINTERFACE ((HRESULT)0x80020001)
#define DISP_E_MEMBERNOTFOUND ((HRESULT)0x80020003)
#define DISP_E_PARAMNOTFOUND ((HRESULT)0x80020004)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005)
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008)
#define DISP_E_EXCEPTION ((HRESULT)0x80020009)
#define DISP_E_BADINDEX ((HRESULT)0x8002000B)
#define DISP_E_ARRAYISLOCKED ((HRESULT)0x8002000D)
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000E)
#define OLECMDERR_E_NOTSUPPORTED ((HRESULT)0x80040100)
#define OLECMDERR_E_UNKNOWNGROUP ((HRESULT)0x80040104)
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057)

using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
// True is -1, all 16 bits set, unlike the BOOL value 1. Code that reads a VARIANT_BOOL should
// compare with VARIANT_FALSE, since a test for equality with 1 misses it.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define DISPID_UNKNOWN (-1)

// The two halves overlay QuadPart, low half first as on a little-endian machine: LowPart 0 with
// HighPart 1 reads as 4294967296. The high half is signed, so -1 is LowPart 0xFFFFFFFF with
// HighPart -1; Seek needs this for moves backwards.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};
// The same overlay with an unsigned high half, for stream sizes and positions, which are never
// negative.
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
};

// Identifiers of the core interfaces. Those the callers fix are theirs;
// the others are the platform's own.
inline constexpr IID IID_IUnknown = {0xA99902D8, 0x510F, 0x4BA6, {0x8B, 0x4B, 0x7C, 0x06, 0xDE, 0x38, 0xA7, 0xA4}};
inline constexpr IID IID_IDispatch = {0xBE428DF1, 0xDBD2, 0x45B7, {0xB3, 0xBC, 0x85, 0x5B, 0x18, 0xB5, 0x4C, 0xD0}};
inline constexpr IID IID_IClassFactory = {0xE7126657, 0x5DEB, 0x478D, {0x84, 0x7D, 0xE3, 0x73, 0xED, 0x45, 0xC4, 0x30}};
inline constexpr IID IID_IEnumConnections = {0x2B9A9EBB, 0x228E, 0x4203, {0x9C, 0x7A, 0xF9, 0x7B, 0x9D, 0xE6, 0xBC, 0x45}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xA595DC8E, 0x9EDA, 0x44BC, {0x82, 0xD3, 0x99, 0x82, 0x8D, 0xDF, 0xB4, 0xF1}};
inline constexpr IID IID_IConnectionPoint = {0x15E66F14, 0x17A7, 0x4599, {0x81, 0x7B, 0xCF, 0x98, 0x2E, 0x51, 0x4E, 0xD6}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IServiceProvider = {0x370846A4, 0xB138, 0x4C28, {0xB9, 0xC6, 0xCB, 0xEA, 0x8B, 0x43, 0x5E, 0x3A}};
inline constexpr IID IID_ISequentialStream = {
    0x3E6165B1, 0xAD81, 0x4072, {0x96, 0x31, 0xEC, 0x6C, 0xD0, 0xD2, 0x0D, 0xEF}};
inline constexpr IID IID_IStream = {0xFB0E673F, 0xBC5A, 0x43CA, {0xB5, 0xD5, 0xD9, 0x2A, 0x3E, 0x5E, 0x81, 0x48}};
inline constexpr IID IID_IPersist = {0xF1DF6085, 0xE959, 0x4AF9, {0xB6, 0xED, 0xFB, 0x8C, 0xD0, 0x92, 0x54, 0x0C}};
inline constexpr IID IID_IPersistStreamInit = {
    0xA0241D2C, 0x6806, 0x4E7D, {0x99, 0x2E, 0x6F, 0x17, 0xA2, 0xD1, 0x85, 0x61}};
inline constexpr IID IID_IOleCommandTarget = {
    0x5F59F906, 0x3C17, 0x498F, {0x8B, 0xC0, 0xE6, 0x13, 0x34, 0xEF, 0x98, 0xC2}};

struct ITypeInfo;  // never handed out: GetTypeInfo answers E_NOTIMPL here
// Incomplete types are enough here because the interfaces below only take pointers to them.
struct VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;
using VARIANTARG = VARIANT;
using BSTR = WCHAR*;

// Every interface lists its methods in the device's order, since callers
// rely on method positions.
struct IUnknown {
  // Object matches requested ids against this member of each listed interface. Every interface
  // must declare its own: one that did not would inherit its base's kIid, and Object would answer
  // the base's id and refuse the new one.
  static constexpr const IID& kIid = IID_IUnknown;
  // On success the caller owns one reference through the returned pointer and must release it.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IDispatch : IUnknown {
  static constexpr const IID& kIid = IID_IDispatch;
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  // The first name is the member; further names are that member's parameters. A name that isn't
  // known gets DISPID_UNKNOWN in its slot of ids.
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                         EXCEPINFO* exception, UINT* argumentError) = 0;
};
using LPDISPATCH = IDispatch*;
// These are bits and may be combined: a caller that can't tell a call from a property read passes
// METHOD and PROPERTYGET together, 3. Test them with a mask, not by equality.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

struct IClassFactory : IUnknown {
  static constexpr const IID& kIid = IID_IClassFactory;
  // A non-null outer asks for aggregation; a class without support for it answers
  // CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IConnectionPointContainer;
struct IConnectionPoint;

// When an enumerator hands out an entry, pUnk carries a reference which the receiver must release.
// The cookie is the one Advise gave for that sink.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
  static constexpr const IID& kIid = IID_IEnumConnections;
  // A short batch is not an error: S_FALSE means fewer than count items came back, and fetched
  // says how many are valid. A loop that only tests for failure would not end.
  virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** copy) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  static constexpr const IID& kIid = IID_IEnumConnectionPoints;
  virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IConnectionPoint : IUnknown {
  static constexpr const IID& kIid = IID_IConnectionPoint;
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // The connection keeps a reference to the sink until Unadvise gets the same cookie. A sink that
  // also holds the source forms a cycle, so both stay alive until one side disconnects.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr const IID& kIid = IID_IConnectionPointContainer;
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

struct IServiceProvider : IUnknown {
  static constexpr const IID& kIid = IID_IServiceProvider;
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** object) = 0;
};

#define STGTY_STREAM 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// Unless Stat is called with STATFLAG_NONAME, pwcsName is task memory which the caller frees with
// CoTaskMemFree.
struct STATSTG {
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;  // streams in memory leave the times 0
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  static constexpr const IID& kIid = IID_ISequentialStream;
  virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
  static constexpr const IID& kIid = IID_IStream;
  // The move is signed and relative to origin: in a stream of 100 bytes, -10 from STREAM_SEEK_END
  // gives position 90. A move of 0 from STREAM_SEEK_CUR just reports the position.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* to, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  // The copy shares the stream's bytes but has a seek position of its own, so reading one does not
  // move the other.
  virtual HRESULT Clone(IStream** copy) = 0;
};
using LPSTREAM = IStream*;

struct IPersist : IUnknown {
  static constexpr const IID& kIid = IID_IPersist;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// A new object is set up by either Load or InitNew, not both.
struct IPersistStreamInit : IPersist {
  static constexpr const IID& kIid = IID_IPersistStreamInit;
  // S_OK means changed and S_FALSE means unchanged. Both are success codes, so compare with S_OK;
  // SUCCEEDED can't tell them apart.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
  virtual HRESULT InitNew() = 0;
};

struct OLECMD {
  ULONG cmdID;
  DWORD cmdf;
};
// The text runs on past the struct: rgwz is the first of cwBuf characters, so a buffer of 80 needs
// room for 79 more WCHARs after the one declared. cwActual reports how many were written.
struct OLECMDTEXT {
  DWORD cmdtextf;
  ULONG cwActual;
  ULONG cwBuf;
  WCHAR rgwz[1];
};
#define OLECMDF_SUPPORTED 0x1
#define OLECMDF_ENABLED 0x2
#define OLECMDEXECOPT_DODEFAULT 0
#define OLECMDEXECOPT_PROMPTUSER 1
#define OLECMDEXECOPT_DONTPROMPTUSER 2
#define OLECMDID_ZOOM 19
#define OLECMDID_SHOWSCRIPTERROR 40

struct IOleCommandTarget : IUnknown {
  static constexpr const IID& kIid = IID_IOleCommandTarget;
  virtual HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) = 0;
  virtual HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) = 0;
};

// Apartments: each thread that uses COM enters one first.
#define COINIT_MULTITHREADED 0x0
// The multithreaded mode is 0 and has no bit to test, so this bit alone tells the two modes apart.
#define COINIT_APARTMENTTHREADED 0x2
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)

// Each successful call, S_FALSE for a repeated one included, needs its own CoUninitialize on the
// same thread. RPC_E_CHANGED_MODE means the thread is already in the other kind of apartment; that
// call must not be balanced.
HRESULT CoInitializeEx(LPVOID reserved, DWORD mode);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID reserved, REFIID iid, LPVOID* object);
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T size);
void CoTaskMemFree(LPVOID memory);

namespace qx::com {

// Makes a class creatable by CoCreateInstance (and its ProgID, may be
// null, known to CLSIDFromProgID). The registry holds a reference to the
// factory; a second registration of the clsid replaces the first.
HRESULT RegisterComClass(REFCLSID clsid, LPCOLESTR progId, IClassFactory* factory);
HRESULT UnregisterComClass(REFCLSID clsid);

// Test control: the platform's COM objects alive now (those built on
// Object below), so tests can see every reference given back.
LONG LiveObjects();

// Counts one live object for as long as it exists.
class Counted {
 public:
  Counted();
  // A generated copy would skip the counting constructor but still run the destructor, leaving the
  // live count too low. Deleting it also makes every class built on Object uncopyable.
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted();
};

// The reference counting of the platform's objects: the creator holds the
// first reference; QueryInterface answers IUnknown (the first interface)
// and each listed interface by its kIid; a class adds others (base
// interfaces, tear-offs) by overriding Find.
template <class First, class... Rest>
class Object : public First, public Rest..., private Counted {
 public:
  // This one override serves the QueryInterface of every base, so all interfaces of an object
  // share one count and one answer. The reference is added to this object, whatever Find returned;
  // a tear-off returned by Find therefore has to pass its AddRef and Release on to this object.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = Find(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The result of the atomic decrement is kept in a local because no member may be read after
    // it: another thread may release the last reference, or the object may just have deleted
    // itself. With two threads releasing from 2, one gets 1 and the other 0, so only one deletes.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // The interfaces have no virtual destructor, so deletion has to go through this one to reach the
  // most derived class. Being protected, it keeps outside code from deleting through an Object
  // pointer instead of calling Release.
  virtual ~Object() = default;
  virtual void* Find(REFIID iid) {
    // With several interfaces the object contains several IUnknown bases at different addresses.
    // Answering IID_IUnknown through First each time gives one fixed address, which SameObject
    // depends on.
    if (iid == IID_IUnknown || iid == First::kIid) return static_cast<First*>(this);
    // The fold tries the listed interfaces in order and keeps the first match. The cast to Rest*
    // must come before the conversion to void*, as it moves the pointer to that base's own method
    // table. Only exact ids match: Object<IStream> answers IID_IStream but not
    // IID_ISequentialStream unless Find is overridden. An override should fall back to this
    // version for the other ids.
    void* found = nullptr;
    ((found = found ? found : (iid == Rest::kIid ? static_cast<Rest*>(this) : nullptr)), ...);
    return found;
  }

 private:
  // Starting at 1 lets a factory create, query and release: the count goes 1, 2, 1 and the
  // caller's reference remains. If the query fails it goes 1, 0 and the object is gone.
  std::atomic<ULONG> references_{1};
};

// Releases and clears an interface pointer.
template <class T>
void ReleaseAndClear(T*& p) {
  // The parameter is a reference to the caller's own variable, so clearing it makes a second call
  // do nothing.
  if (p) p->Release();
  p = nullptr;
}

// Whether two interfaces are of one object: their IUnknowns are the same.
inline bool SameObject(IUnknown* a, IUnknown* b) {
  // Null is the same as nothing, not even another null.
  if (!a || !b) return false;
  // Comparing a and b directly would fail for two interfaces of one object, since their addresses
  // differ. Both results start null so that a failed query can't leave a stray value to compare or
  // release.
  IUnknown* ia = nullptr;
  IUnknown* ib = nullptr;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
  // Testing ia first keeps two failed queries, null and null, from counting as equal. The result
  // is taken before the two references from the queries are given back.
  const bool same = ia && ia == ib;
  if (ia) ia->Release();
  if (ib) ib->Release();
  return same;
}

}  // namespace qx::com

#include "platform/com/global.h"
#include "platform/com/variant.h"
