#include "demo/demo.h"

#include <cstdio>

#include "demo/video.h"
#include "scenes/cloud/cloud.h"
#include "scenes/lens/lens.h"
#include "scenes/swarm/swarm.h"

int demo_main()
{
    video_init();
    swarm_scene();
    cloud_scene();
    lens_scene();
    video_shutdown();
    std::fputs(DEMO_CREDIT_LINE, stdout);
    return 0;
}
