// The page's face of the player (browser_player.cpp): the command runner
// over the page's session, made when the run begins and dropped at its end.
#pragma once

class Session;

void page_player_begin(Session& session);
void page_player_end();
