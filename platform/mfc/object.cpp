/*
 * Answers kind tests by walking class descriptors from derived to base, and keeps a process-wide
 * list of them for lookup by name. The macros' static registrars fill that list at start-up, and
 * FromName searches it under the same lock. The exception base turns a failure into text for the
 * framework's message box.
 */
#include "platform/mfc/object.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/mfc/message.h"

namespace {

// A function-local static, here and in Classes, is built on first use, so a registrar in another
// source file may run before this file's statics.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<const CRuntimeClass*>& Classes() {
  static std::vector<const CRuntimeClass*> classes;
  return classes;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr,
                                             nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const {
  return GetRuntimeClass()->IsDerivedFrom(cls) ? TRUE : FALSE;
}

CObject* CRuntimeClass::CreateObject() const {
  return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Descriptors are compared by address, and the walk starts at this, so a class counts as derived
  // from itself.
  if (base == nullptr) return false;
  for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->m_pBaseClass) {
    if (cls == base) return true;
  }
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (className == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(RegistryLock());
  for (const CRuntimeClass* cls : Classes()) {
    if (std::strcmp(cls->m_lpszClassName, className) == 0) return cls;
  }
  return nullptr;
}

QxRuntimeClassRegistrar::QxRuntimeClassRegistrar(const CRuntimeClass* cls) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Classes().push_back(cls);
}

IMPLEMENT_DYNAMIC(CException, CObject)

BOOL CException::GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (buffer == nullptr || size == 0) return FALSE;
  // Copies at most size - 1 characters and a terminating null: size 8 holds 7.
  lstrcpynW(buffer, qx::mfc::FrameworkText(qx::mfc::kTextUnknownError).c_str(), static_cast<int>(size));
  return TRUE;
}

int CException::ReportError(UINT type, UINT messageId) const {
  WCHAR text[512];
  std::u16string message;
  // messageId matters only when GetErrorMessage answers FALSE; a text it gives wins.
  if (GetErrorMessage(text, 512)) {
    message = text;
  } else if (messageId != 0) {
    message = qx::mfc::FrameworkText(messageId);
  } else {
    message = qx::mfc::FrameworkText(qx::mfc::kTextUnknownError);
  }
  return qx::mfc::ShowFrameworkMessage(message, type);
}
