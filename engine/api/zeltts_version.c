/* The shared library's own translation unit: everything else comes from
 * the engine, audio and foundation archives linked in whole. The build id
 * names the project's version, never a build date, so two builds of one
 * commit are the same bytes. */
const char zeltts_build_id[] = "ZelTTS " ZELTTS_VERSION_TEXT;
