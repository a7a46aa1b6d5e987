// Only here to carry the precompiled headers of its target.
