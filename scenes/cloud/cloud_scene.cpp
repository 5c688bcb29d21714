#include "scenes/cloud/cloud.h"

// Placeholder until the scene is built: plays no frame.
void cloud_scene()
{
}
