// The bounded byte reader that every loader reads outside data through.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/jx_bytes.h"

TEST(Bytes, FieldsInBothByteOrders) {
    const uint8_t d[] = {0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF};
    EXPECT_EQ(jx_le16(d), 0x1234);
    EXPECT_EQ(jx_le32(d), 0x56781234u);
    EXPECT_EQ(jx_be32(d), 0x34127856u);
    uint8_t out[4] = {};
    jx_put_le32(out, 0xA1B2C3D4u);
    EXPECT_EQ(jx_le32(out), 0xA1B2C3D4u);
    jx_put_le16(out, 0xBEEF);
    EXPECT_EQ(jx_le16(out), 0xBEEF);
}

// A read past the end gives 0, moves nothing and stays failed, so that a
// loader reads a whole record and checks once.
TEST(Bytes, ReadsPastTheEndFailAndStayFailed) {
    const uint8_t d[] = {1, 0x02, 0x01, 0x44, 0x33, 0x22, 0x11, 9};
    JX_BYTES in = jx_bytes(d, sizeof d);
    EXPECT_EQ(jx_bytes_u8(&in), 1);
    EXPECT_EQ(jx_bytes_u16(&in), 0x0102);
    EXPECT_EQ(jx_bytes_u32(&in), 0x11223344u);
    EXPECT_FALSE(in.failed);
    EXPECT_EQ(jx_bytes_left(&in), 1u);
    EXPECT_EQ(jx_bytes_u16(&in), 0);  // one byte left: refused whole
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(jx_bytes_left(&in), 1u);
    EXPECT_EQ(jx_bytes_u8(&in), 0);  // sticky, even though a byte is there
    JX_BYTES none = jx_bytes(nullptr, 100);
    EXPECT_EQ(jx_bytes_be32(&none), 0u);
    EXPECT_TRUE(none.failed);
    JX_BYTES huge = jx_bytes(d, sizeof d);
    EXPECT_EQ(jx_bytes_take(&huge, SIZE_MAX), nullptr);
    EXPECT_TRUE(huge.failed);
}
