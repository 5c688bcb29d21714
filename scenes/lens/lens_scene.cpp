#include "scenes/lens/lens.h"

// Placeholder until the scene is built: plays no frame.
void lens_scene()
{
}
