// Test fixture: records every jx_dsp_message (caption, text and type, in order)
// instead of showing it.
//
//   JX_MESSAGE_RECORDER boxes;            // installs the recording handler
//   ... code under test ...
//   ASSERT_EQ(boxes.messages.size(), 2u);
//   EXPECT_EQ(boxes.messages[0].caption, "Alert");
//
// The previous handler comes back when the recorder goes out of scope. Only one
// recorder may be active at a time. Messages from other threads are recorded
// too (under a lock); read `messages` once those threads have finished.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/jx_message.h"

struct JX_RECORDED_MESSAGE {
    std::string text;
    std::string caption;  // jx_dsp_message gives "Error" for a NULL caption
    uint32_t type;
};

struct JX_MESSAGE_RECORDER {
    explicit JX_MESSAGE_RECORDER(int answer = IDOK);
    ~JX_MESSAGE_RECORDER();
    JX_MESSAGE_RECORDER(const JX_MESSAGE_RECORDER &) = delete;
    JX_MESSAGE_RECORDER &operator=(const JX_MESSAGE_RECORDER &) = delete;

    std::vector<JX_RECORDED_MESSAGE> messages;  // in the order they were shown
    int answer;                                 // what every box returns
    JX_MESSAGE_HANDLER previous;
};
