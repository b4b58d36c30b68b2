// Whole-structure checks of the store for the asserts between the phases
// of a run: as the reader leaves it (propagated false) or as the search
// reads it (true).
#pragma once

bool store_sound(bool propagated);
