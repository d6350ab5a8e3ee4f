#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// The node's members are exactly these element names with these values,
// in this order, each registered with `flags`.
inline void ExpectMembers(const TDocumentNode& node,
                          const std::vector<std::pair<std::string, std::string>>& expected,
                          int flags) {
  ASSERT_EQ(node.MemberCount(), int(expected.size()));
  for (int i = 0; i < node.MemberCount(); ++i) {
    EXPECT_EQ(Utf8(node.MemberAt(i).mName), expected[size_t(i)].first) << i;
    EXPECT_EQ(node.MemberAt(i).mFlags, flags) << i;
    const auto* pValue = dynamic_cast<const TSerializable*>(node.MemberAt(i).mpMember);
    ASSERT_NE(pValue, nullptr) << i;
    EXPECT_EQ(Utf8(pValue->ToString()), expected[size_t(i)].second) << i;
  }
}

// Each item is found in the text after the one before it.
inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& items) {
  size_t from = 0;
  for (const std::string& item : items) {
    const size_t at = text.find(item, from);
    ASSERT_NE(at, std::string::npos) << item << "\n" << text;
    from = at;
  }
}

}  // namespace VelmoraTest

}  // namespace velmora
