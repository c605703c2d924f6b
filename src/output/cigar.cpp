/*
 * Puts clips for the first-file bases before left1 and after right1 around cigar_text's
 * operations, omitting a zero-length clip.
 */
#include "output/cigar.h"

#include "records/records.h"

std::string sam_cigar(const RecordView& v, const AlignmentColumns& cols, char clip) {
    const MA* ma = v.ma;
    std::string cigar;
    if (ma->left1 > 0) cigar += std::to_string(ma->left1) + clip;
    cigar += cigar_text(cols, true);
    if (v.N1 - ma->right1 > 0) cigar += std::to_string(v.N1 - ma->right1) + clip;
    return cigar;
}
