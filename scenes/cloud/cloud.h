#pragma once

void cloud_scene();
