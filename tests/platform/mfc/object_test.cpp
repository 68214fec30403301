/*
 * Checks the run-time class records that the DYNAMIC and DYNCREATE macros give to classes derived
 * from CObject. A kind test climbs from an object's own record to its bases, so a derived object
 * passes for its base but not the other way round. A record can also make an object or be looked
 * up by name.
 */
#include "platform/mfc/object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)
 public:
  int radius = 7;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(CObjectTest, KindFollowsTheClassChain) {
  CCircle circle;
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
  CShape shape;
  EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_FALSE(shape.IsKindOf(nullptr));
  EXPECT_STREQ("CCircle", circle.GetRuntimeClass()->m_lpszClassName);
}

TEST(CObjectTest, OnlyDynCreateClassesAreCreatedByClassOrName) {
  std::unique_ptr<CObject> made(RUNTIME_CLASS(CCircle)->CreateObject());
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
  // The 7 comes from the member's initialiser, so CreateObject ran the real constructor.
  EXPECT_EQ(7, static_cast<CCircle*>(made.get())->radius);
  EXPECT_EQ(nullptr, RUNTIME_CLASS(CShape)->CreateObject());
  EXPECT_EQ(RUNTIME_CLASS(CCircle), CRuntimeClass::FromName("CCircle"));
  EXPECT_EQ(nullptr, CRuntimeClass::FromName("CSquare"));
}

}  // namespace
