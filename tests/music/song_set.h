// The set of S3M songs that the music tests play, check against openmpt123's
// durations and use as the S3M loader's fuzz seeds.
#pragma once
#include <string>
#include <vector>

#include "music/s3m_writer.h"

struct TEST_SONG {
    std::string name;
    S3M_SONG song;
    double seconds;  // the duration openmpt123 --info gives (committed number)
};

std::vector<TEST_SONG> test_song_set();
