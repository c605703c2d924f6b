// Joining alignments that follow each other on nearby diagonals.
#pragma once

struct feature;

void group_alignments(feature* f);
