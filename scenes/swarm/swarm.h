#pragma once

void swarm_scene();
