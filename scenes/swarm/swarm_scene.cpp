#include "scenes/swarm/swarm.h"

// Placeholder until the scene is built: plays no frame.
void swarm_scene()
{
}
