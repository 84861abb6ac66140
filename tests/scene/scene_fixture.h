// The scene tests' fixture: a level's sprite definitions built in code (the
// sprite font 200..265, the selection glyph 199, the logo 159 and the score
// display's layout 294..298 with the content's values), game messages "M0"
// to "M53", a recording sprite-text sink, and recorders of every link the
// front end and the scene call.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scene_links.h"
#include "game/sprite_text.h"
#include "support/message_recorder.h"

// One drawn line: consecutive glyphs on the same y, as text (spaces draw
// nothing and do not appear) with the first glyph's place and size.
struct DRAWN_LINE {
    std::string text;
    double x, y, height, width;
    int32_t colour, translucency;
};

struct SCENE_RECORD {
    std::vector<SPRITE_GLYPH> glyphs;
    std::vector<std::string> music;
    std::vector<int> effects;
    std::vector<std::string> calls;  // link calls by name, in order
    int32_t music_volume = 75, sound_volume = 75;
    int32_t hi_scores[HISCORE_ROWS];
    char names[HISCORE_ROWS][100];
    char *name_pointers[HISCORE_ROWS];
    std::vector<std::string> messages;
    std::vector<char *> message_pointers;
    std::vector<std::string> credits;
    std::vector<char *> credit_pointers;
    int32_t message_count = 54;
    int32_t background = 1;  // '!' of every level
};
extern SCENE_RECORD g_scene_record;

class SceneTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The glyphs drawn so far as lines; and those whose text is `text`.
    std::vector<DRAWN_LINE> lines() const;
    const DRAWN_LINE *line(const std::string &text) const;
    bool called(const std::string &name) const;
    void clear();
    // Message i becomes `text`; credit lines likewise.
    void set_message(int i, const std::string &text);
    void set_credits(const std::vector<std::string> &lines);
    // One frame of the overlay with these key-array entries set to 1.
    void frame(std::vector<int> keys = {}, float dt = 1);

    JX_MESSAGE_RECORDER boxes_;
};
