// Optional display values: a value paired with a has-value flag. The screen
// view keeps its font weight in one; the display resources object keeps its
// offsets, origin and scroll bar states in them.
#pragma once

#include "platform/windows.h"

// Two owned text buffers, freed together.
class CQXSimpleString {
 public:
  CQXSimpleString() = default;
  ~CQXSimpleString() { Free(); }
  CQXSimpleString(const CQXSimpleString&) = delete;
  CQXSimpleString& operator=(const CQXSimpleString&) = delete;

  // Keeps a copy of the wide text (null or empty: none); false without memory.
  bool Set(const WCHAR* text);
  const WCHAR* Get() const { return m_pWide; }
  // The text as 8-bit characters (each unit cut to its low byte), kept in
  // the second buffer until the next Set or Free.
  const char* GetNarrow();
  void Free();

 private:
  WCHAR* m_pWide = nullptr;
  char* m_pNarrow = nullptr;
};

class CProperty {
 public:
  CProperty() = default;
  virtual ~CProperty() = default;
  BOOL HasValue() const { return m_bHasValue; }
  void SetHasValue(BOOL hasValue) { m_bHasValue = hasValue; }

 protected:
  BOOL m_bHasValue = FALSE;
};

class CProperty_BOOL : public CProperty {
 public:
  void Set(BOOL value, BOOL hasValue) {
    m_bValue = value;
    m_bHasValue = hasValue;
  }
  BOOL Get() const { return m_bValue; }

 private:
  BOOL m_bValue = FALSE;
};

class CProperty_DWORD : public CProperty {
 public:
  void Set(DWORD value, BOOL hasValue) {
    m_dwValue = value;
    m_bHasValue = hasValue;
  }
  DWORD Get() const { return m_dwValue; }
  CQXSimpleString& Text() { return m_text; }

 private:
  DWORD m_dwValue = 0;
  CQXSimpleString m_text;
};

class CProperty_INT : public CProperty {
 public:
  void Set(int32_t value, BOOL hasValue) {
    m_nValue = value;
    m_bHasValue = hasValue;
  }
  int32_t Get() const { return m_nValue; }
  CQXSimpleString& Text() { return m_text; }

 private:
  int32_t m_nValue = 0;
  CQXSimpleString m_text;
};

class CProperty_PTCHAR : public CProperty {
 public:
  // Stores a copy of the text and marks the value present; false without
  // memory.
  bool Set(const WCHAR* text, BOOL hasValue);
  const WCHAR* Get() const { return m_text.Get(); }
  CQXSimpleString& Text() { return m_text; }

 private:
  CQXSimpleString m_text;
};
