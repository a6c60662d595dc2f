/* The shared library's own translation unit: everything else comes from
 * the engine, audio and foundation archives linked in whole. */
const char zeltts_build_id[] = "ZelTTS " __DATE__;
