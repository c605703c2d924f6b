// Ungapped, greedy and banded X-drop extensions and the banded link score.
#pragma once

#include <cstdint>

struct Settings;
struct WorkBuffer;

int ungapped_score(const Settings& s, const uint8_t* codes1, int pos1, const uint8_t* codes2, int pos2, int len);

void left_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2);
// The same, for a codes2 of size2 positions: a run whose first pair would lie at or
// beyond size2 (a tuple shorter than delta at the end of the data) ends there.
void left_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2, int size2);
// A run whose first pair would lie before codes2[0] ends there.
void right_extension_greedy(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                            int pos2, int len2, int xdrop, int& best, int& end1, int& end2);
// The greedy estimate computed by the scalar code alone, for the tests that check
// the vector lanes against it.
struct GreedyRequest;
struct GreedyEnds;
void greedy_estimate_reference(const GreedyRequest& r, GreedyEnds& ends);
int left_extension_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                          int len2, int xdrop, int& best, int& end1, int& end2, WorkBuffer* f);
int right_extension_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                           int pos2, int len2, int xdrop, int& best, int& end1, int& end2, WorkBuffer* f);
int link_score_banded(const Settings& s, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                      int len2, int T, WorkBuffer* f);

// One link asked of link_scores_banded: the stretches after the first tuple and
// the threshold, as link_score_banded takes them.
struct LinkAsk {
    int pos1, len1, pos2, len2, T;
};
// link_score_banded of each of the n asks in out[i]; their programmes run side by
// side in the vector lanes, so asking independent links together costs less than
// asking them in turn.
void link_scores_banded(const Settings& s, const uint8_t* codes1, const uint8_t* codes2, const LinkAsk* asks, int n,
                        int* out, WorkBuffer* f);

constexpr int kDeadScore = -1056964608;  // 0xC1000000
