#pragma once

void lens_scene();
