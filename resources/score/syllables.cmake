# The syllable sounds a score speaks over its music: file stem, the words
# espeak-ng says, and the voice pitch (0 to 99). Do2 is the upper tonic, so it
# is spoken higher.
set(SCORE_SYLLABLES
  "counting-1|one|50"
  "counting-2|two|50"
  "counting-3|three|50"
  "counting-4|four|50"
  "counting-5|five|50"
  "counting-6|six|50"
  "counting-7|seven|50"
  "counting-8|eight|50"
  "counting-e|ee|50"
  "counting-&|and|50"
  "counting-a|uh|50"
  "counting-trip|trip|50"
  "counting-let|let|50"
  "solfege-Do|doe|50"
  "solfege-Re|ray|50"
  "solfege-Mi|mee|50"
  "solfege-Fa|fah|50"
  "solfege-Sol|sole|50"
  "solfege-La|lah|50"
  "solfege-Ti|tee|50"
  "solfege-Do2|doe|85"
)
