// The framework's root object: run-time class information, kind tests and
// creation by class, and the exception base the framework throws.
#pragma once

#include "platform/windows.h"

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  // Null when the class is not dynamically creatable.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // Finds a creatable or dynamic class by name among those declared; null
  // when none has that name.
  static const CRuntimeClass* FromName(const char* className);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

// Registers a class so that FromName finds it.
struct QxRuntimeClassRegistrar {
  explicit QxRuntimeClassRegistrar(const CRuntimeClass* cls);
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                                  \
 public:                                                       \
  static const CRuntimeClass class##name;                      \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
  DECLARE_DYNAMIC(name)         \
  static CObject* CreateObject();

#define QX_IMPLEMENT_RUNTIMECLASS(name, base, create)                                         \
  const CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), create,     \
                                           RUNTIME_CLASS(base)};                              \
  static const QxRuntimeClassRegistrar qx_register_##name(&name::class##name);                \
  const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }

#define IMPLEMENT_DYNAMIC(name, base) QX_IMPLEMENT_RUNTIMECLASS(name, base, nullptr)

#define IMPLEMENT_DYNCREATE(name, base)                     \
  CObject* name::CreateObject() { return new name; }       \
  QX_IMPLEMENT_RUNTIMECLASS(name, base, name::CreateObject)

// The base of what the framework throws. Thrown by pointer-free value:
// callers catch `CException&` or the derived class.
class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // The message of the failure, in the framework's wording.
  virtual BOOL GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext = nullptr) const;
  // Shows the message in a message box; returns the box's answer.
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;
  // Kept for callers written against heap-allocated exceptions.
  void Delete() {}
};
