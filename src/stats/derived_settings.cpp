/*
 * Fills the derived record in dependency order: chaining distances, then the score table, then
 * lambda and K, which are computed from the table after its correction.
 */
#include "stats/derived_settings.h"

#include "base/messages.h"
#include "stats/composition_bias.h"
#include "stats/models.h"
#include "stats/scoring.h"

DerivedSettings derive_settings(const UserSettings& user, const DerivationInputs& inputs) {
    DerivedSettings d;
    compute_chaining_distances(user, inputs.first_seed_weight, d);
    d.score_matrix = user.matrix;
    if (!user.full_matrix && correct_composition_bias(d.score_matrix, inputs.pair_freq))
        warning("substitution matrix was modified due to sequences composition bias");
    d.lambda = user.given_lambda;
    d.K = user.given_K;
    // One non-negative value is enough to keep both as given.
    if (d.lambda < 0 && d.K < 0) {
        d.lambda = compute_lambda(inputs.pair_freq, d.score_matrix);
        d.K = computeK(inputs.pair_freq, d.score_matrix, d.lambda);
    }
    return d;
}
