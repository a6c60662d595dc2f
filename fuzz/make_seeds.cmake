# Generates the fuzz targets' voices and the seeds made of their files:
#   cmake -DGEN=make_test_voice -DSELECTION=make_selection_seeds -DOUT=dir
#         -DSEEDS=dir -P make_seeds.cmake
# OUT/voice: a voice of the demo voice's phonemes (scripts/demo.sh's) at
# 8000 Hz, half the samples of the demo voice's 16000 to synthesize;
# OUT/seedvoice: a voice of three phonemes at 8000 Hz, small enough to be
# a seed; SEEDS/<target>: seed inputs of each target, those of
# voice_selection made by make_selection_seeds (whole voices cut small).

function(make_voice dir name phonemes rate)
  file(MAKE_DIRECTORY ${dir})
  # The generator appends its reports in the working directory.
  execute_process(COMMAND ${GEN} -o ${dir} -n ${name} -p ${phonemes} -r ${rate} ${ARGN}
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "make_test_voice failed for ${name}: ${result}")
  endif()
endfunction()

make_voice(${OUT}/voice demo "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,0,1,2,3,4,5,6,7,8,9" 8000)
make_voice(${OUT}/seedvoice seed "_,a,s" 8000 --cepstrum 2 --quality 0.0)

set(voice ${OUT}/seedvoice/seed)
file(REMOVE_RECURSE ${SEEDS})
foreach(target riff_audio ogg_audio unit_database coefficients unit_database_text voice_selection)
  file(MAKE_DIRECTORY ${SEEDS}/${target})
endforeach()
foreach(form .wav -alaw.wav -ulaw.wav)
  file(COPY_FILE ${voice}${form} ${SEEDS}/riff_audio/seed${form})
endforeach()
file(COPY_FILE ${voice}.ogg ${SEEDS}/ogg_audio/seed.ogg)
file(COPY_FILE ${voice}.nuul ${SEEDS}/unit_database/seed.nuul)
file(COPY_FILE ${voice}.coef ${SEEDS}/coefficients/seed.coef)
# The compiler's input: alphabet, units and substitutions in one file.
file(READ ${voice}.alphabet alphabet)
file(READ ${voice}.nuut nuut)
set(separator "\n%%\n")
file(WRITE ${SEEDS}/unit_database_text/seed.txt "${alphabet}${separator}${nuut}${separator}a s s a\n")
file(WRITE ${SEEDS}/unit_database_text/seed-nosubstitution.txt "${alphabet}${separator}${nuut}")
file(MAKE_DIRECTORY ${OUT}/selection)
execute_process(COMMAND ${SELECTION} ${OUT}/selection ${SEEDS}/voice_selection
                WORKING_DIRECTORY ${OUT}/selection RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_selection_seeds failed: ${result}")
endif()
file(WRITE ${OUT}/seeds.stamp "")
