"""One lesson per subject of each grade: what it introduces, its text and its examples.

A lesson's "teaches" names every item that the questions after it may use for the first time: note
values, rests, ties, meters, keys and modes, intervals, chords and positions, and the answer labels of
choice questions."""

K = '\\key<0>'


def ex(caption, gmn):
    return {"caption": caption, "gmn": gmn}


LESSONS = {
    (1, "Rhythm"): dict(
        name="Pulse and Note Values", teaches=["quarter", "half", "whole", "2/4", "3/4", "4/4"],
        text=[
            "Music has a pulse: a steady beat you can tap your foot to, like a clock ticking. The tempo says "
            "how fast the beat goes.",
            "Notes last for a number of beats. A quarter note lasts one beat, a half note two beats and a whole "
            "note four beats.",
            "Beats are grouped into measures, separated by bar lines. The time signature tells how many beats "
            "each measure holds: 2/4 has two, 3/4 three and 4/4 four quarter-note beats. The first beat of "
            "each measure is the strongest.",
        ],
        examples=[ex("Quarter notes: one [tap|clap] per note", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/4 x/4 x/4 x/4 | x/4 x/4 x/4 x/4 ]'),
                  ex("Half and whole notes: hold them through two and four beats",
                     '[ \\percussive \\meter<"4/4"> \\bpm<72> x/2 x/2 | x/1 ]'),
                  ex("Three beats in a measure", '[ \\percussive \\meter<"3/4"> \\bpm<80> x/2 x/4 | x/4 x/4 x/4 ]')],
        listen="Count the beats aloud with the clicks, and feel where each measure begins.",
        next="In the next exercises you [tap the steady beat, then every note, with the Space key|clap the steady beat, "
             "then every note, and the microphone hears your claps]."),
    (1, "Melody"): dict(
        name="High and Low", teaches=["C major", "second", "third", "higher", "lower"],
        text=[
            "Every note has a pitch: it sounds high or low. On the staff, higher notes sit higher.",
            "The notes C D E F G A B, with the next C, make the C major scale. Moving from one note to its "
            "neighbour is a step: the interval of a second.",
            "Skipping over a note, from C to E, is the interval of a third. A melody that moves by step "
            "or by third is easy to sing: start on C and climb step by step, C, D, E.",
        ],
        examples=[ex("Up by step from C", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/4 d1/4 e1/4 f1/4 | g1/1 ]'),
                  ex("A high note, then a low one", f'[ {K} \\meter<"4/4"> \\bpm<72> g1/2 c1/2 ]')],
        listen="Listen to whether each new note goes up or down.",
        next="Next you say whether the second note is higher or lower, then sing short stepwise tunes."),
    (1, "Harmony"): dict(
        name="The Major Triad", teaches=["major triad", "root position", "a single note", "a major triad"],
        text=[
            "A chord is several notes sounding together. The most common chord is the triad: a root, the note "
            "a third above it and the note a fifth above the root.",
            "C, E and G make the C major triad. With C at the bottom the triad is in root position. Its "
            "sound is bright and settled.",
            "Played one note after another the triad becomes an arpeggio, which you can sing: each note is a "
            "third (a skip) from the last.",
        ],
        examples=[ex("The C major triad, broken and together",
                     f'[ {K} \\meter<"4/4"> \\bpm<72> c1/4 e1/4 g1/4 _/4 | {{ c1/1, e1/1, g1/1 }} ]'),
                  ex("One note, then the triad", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/1 | {{ c1/1, e1/1, g1/1 }} ]')],
        listen="Listen for three notes blending into one bright sound.",
        next="Next you tell a single note from a major triad, and sing the triad's notes."),
    (2, "Rhythm"): dict(
        name="Eighth Notes and the Quarter Rest", teaches=["eighth", "quarter rest"],
        text=[
            "An eighth note lasts half a beat: two eighth notes fit in one beat and are often joined by a beam. "
            "Count them \"1 and 2 and\".",
            "A rest is a silence with a length. The quarter rest is a silence of one beat: keep counting "
            "through it, but do not [tap|clap].",
        ],
        examples=[ex("Eighth notes share the beat", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/4 x/8 x/8 x/4 x/8 x/8 | x/2 x/2 ]'),
                  ex("A quarter rest on beat 3", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/4 x/4 _/4 x/4 | x/1 ]')],
        listen="Say \"and\" between the beats for eighth notes, and keep counting in the silences.",
        next="Next you [tap|clap] rhythms with eighths, then read a rhythm and [tap|clap] it without hearing it "
             "first."),
    (2, "Melody"): dict(
        name="Skips and the First Five Degrees", teaches=["G major", "by step", "by skip", "repeated notes"],
        text=[
            "The notes of a scale are numbered from the tonic: degree 1 is the tonic, then 2, 3, 4 and 5.",
            "A skip jumps over one note: from degree 1 to 3, or 3 to 5. A skip is the interval of a third. "
            "A melody can also repeat a note.",
            "G major uses the same pattern of steps starting on G, so it needs F sharp: its key signature has "
            "one sharp.",
        ],
        examples=[ex("Degrees 1 to 5 in G major", '[ \\key<1> \\meter<"4/4"> \\bpm<72> g1/4 a1/4 b1/4 c2/4 | d2/1 ]'),
                  ex("Skips on the triad's notes", '[ \\key<1> \\meter<"4/4"> \\bpm<72> g1/4 b1/4 d2/4 b1/4 | g1/1 ]')],
        listen="Notice whether each move is a step, a skip or no move at all.",
        next="Next you name how a melody moves, then sing tunes on the first five degrees."),
    (2, "Harmony"): dict(
        name="Major and Minor Triads", teaches=["minor triad", "a minor triad"],
        text=[
            "Lower the middle note of a major triad by a half step and it becomes a minor triad: C E G is "
            "major, C E-flat G is minor.",
            "In C major, the triads on D, E and A are minor: D F A, E G B and A C E. Minor triads sound darker "
            "than major ones.",
        ],
        examples=[ex("C major, then A minor",
                     f'[ {K} \\meter<"4/4"> \\bpm<72> {{ c1/2, e1/2, g1/2 }} {{ a0/2, c1/2, e1/2 }} ]'),
                  ex("The A minor triad broken", f'[ {K} \\meter<"4/4"> \\bpm<72> a0/4 c1/4 e1/4 c1/4 | a0/1 ]')],
        listen="Bright or dark? Listen to the middle note.",
        next="Next you tell major from minor triads and sing both."),
    (3, "Rhythm"): dict(
        name="Dotted Half Notes, Ties and Longer Rests",
        teaches=["dotted half", "tie", "half rest", "whole rest"],
        text=[
            "A dot adds half of a note's length: a dotted half note lasts three beats and fills a measure "
            "of 3/4.",
            "A tie joins two notes of the same pitch into one longer sound, also across a bar line. [Tap|Clap] only "
            "at the start of the first note.",
            "The half rest is two beats of silence, the whole rest a whole measure.",
        ],
        examples=[ex("A dotted half note in 3/4", '[ \\percussive \\meter<"3/4"> \\bpm<80> x/4 x/4 x/4 | x/2. ]'),
                  ex("A tie over the bar line", '[ \\percussive \\meter<"4/4"> \\bpm<80> x/4 x/4 \\tie( x/2 | x/4 ) x/4 x/2 ]'),
                  ex("A half rest", '[ \\percussive \\meter<"4/4"> \\bpm<80> x/2 _/2 | x/4 x/4 x/2 ]')],
        listen="Count every beat through long notes, ties and rests.",
        next="Next you [tap|clap] rhythms back from memory and tell 2, 3 and 4 beats in a measure apart."),
    (3, "Melody"): dict(
        name="The Major Scale", teaches=["F major"],
        text=[
            "The major scale climbs from the tonic to the next tonic in steps: whole, whole, half, whole, "
            "whole, whole, half.",
            "Starting on F, the pattern needs B flat: F major has one flat.",
            "Between the fifth note and the next tonic the scale moves up a fourth in total; sing it step by "
            "step and listen for the last half step, which pulls up into the tonic.",
        ],
        examples=[ex("The F major scale", '[ \\key<-1> \\meter<"4/4"> \\bpm<80> f1/4 g1/4 a1/4 b&1/4 | c2/4 d2/4 e2/4 f2/4 ]'),
                  ex("A second, then a third", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/2 d1/2 | c1/2 e1/2 ]')],
        listen="Listen for the two half steps and for the pull of the seventh note to the tonic.",
        next="Next you sing major scales and tell seconds from thirds."),
    (3, "Harmony"): dict(
        name="Tonic and Dominant", teaches=["tonic (I)", "dominant (V)"],
        text=[
            "Chords are named by the scale degree of their root, in Roman numerals. The tonic chord I is home; "
            "the dominant chord V, on the fifth degree, leads back home.",
            "In C major, I is C E G and V is G B D. The dominant holds the leading note B, a half step below "
            "the tonic.",
            "Triads can be major or minor on any degree; arpeggios of both kinds trace the sound of the key.",
        ],
        examples=[ex("I, V, I in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/2, e1/2, g1/2, c2/2 }} {{ g-1/2, d1/2, g1/2, b1/2 }} | {{ c0/1, e1/1, g1/1, c2/1 }} ]')],
        listen="Does the chord feel like home, or does it want to move on?",
        next="Next you tell the tonic from the dominant and sing arpeggios."),
    (4, "Rhythm"): dict(
        name="The Dotted Quarter and the Eighth Rest", teaches=["dotted quarter", "eighth rest"],
        text=[
            "A dotted quarter note lasts a beat and a half. It is usually followed by an eighth note to "
            "complete the second beat: count \"1 - and 2 and\".",
            "The eighth rest is half a beat of silence, often on the beat with a note after it on \"and\".",
        ],
        examples=[ex("Dotted quarter and eighth", '[ \\percussive \\meter<"4/4"> \\bpm<76> x/4. x/8 x/4 x/4 | x/4. x/8 x/2 ]'),
                  ex("An eighth rest on the beat", '[ \\percussive \\meter<"4/4"> \\bpm<76> _/8 x/8 x/4 x/4 x/4 | x/1 ]')],
        listen="Feel the long-short pattern of the dotted quarter.",
        next="Next you read and [tap|clap] these rhythms, and name the meter you hear."),
    (4, "Melody"): dict(
        name="Fourths, Fifths and the Natural Minor",
        teaches=["fourth", "fifth", "D major", "B-flat major", "A minor", "D minor", "E minor", "major", "natural minor"],
        text=[
            "A fourth spans four letter names (C to F), a fifth five (C to G). The fifth sounds open and "
            "stable; the fourth is its upside-down partner.",
            "D major has two sharps (F sharp, C sharp); B-flat major two flats (B flat, E flat).",
            "The natural minor scale uses the notes of a major scale starting from its sixth degree: A minor "
            "shares C major's notes. Its steps are whole, half, whole, whole, half, whole, whole. D minor has "
            "one flat, E minor one sharp.",
        ],
        examples=[ex("A fourth and a fifth", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/2 f1/2 | c1/2 g1/2 ]'),
                  ex("The A natural minor scale", '[ \\key<0> \\solfege<"minor"> \\meter<"4/4"> \\bpm<80> a0/4 b0/4 c1/4 d1/4 | e1/4 f1/4 g1/4 a1/4 ]')],
        listen="Compare the third degree: major scales have a major third above the tonic, minor scales a "
               "minor third.",
        next="Next you name intervals, sing fourths and fifths, and tell major from natural minor."),
    (4, "Harmony"): dict(
        name="Primary Chords and Inversions",
        teaches=["first inversion", "second inversion", "subdominant (IV)"],
        text=[
            "The three primary chords of a major key are I, IV and V: in C major C E G, F A C and G B D.",
            "A triad is in root position when its root is the lowest note. With the third in the bass it is "
            "in first inversion; with the fifth in the bass, second inversion.",
            "The bass note changes the colour: first inversion sounds lighter, second inversion unsettled.",
        ],
        examples=[ex("C major in root position, first and second inversion",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c1/2, e1/2, g1/2 }} {{ e1/2, g1/2, c2/2 }} | {{ g0/2, c1/2, e1/2 }} _/2 ]'),
                  ex("I, IV, V, I", f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/4, e1/4, g1/4, c2/4 }} {{ f-1/4, f1/4, a1/4, c2/4 }} {{ g-1/4, d1/4, g1/4, b1/4 }} {{ c0/4, e1/4, g1/4, c2/4 }} ]')],
        listen="Listen to the lowest note: root, third or fifth?",
        next="Next you name the position of triads and tell I, IV and V apart."),
    (5, "Rhythm"): dict(
        name="Sixteenth Notes and Syncopation", teaches=["sixteenth", "syncopation"],
        text=[
            "Sixteenth notes divide the beat in four: count \"1 e and a\". An eighth and two sixteenths, or two "
            "sixteenths and an eighth, fill one beat.",
            "Syncopation puts the accent between the beats: in eighth - quarter - eighth the quarter starts on "
            "\"and\" and holds over the next beat.",
        ],
        examples=[ex("Sixteenths", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/16 x/16 x/16 x/16 x/4 x/8 x/16 x/16 x/4 | x/1 ]'),
                  ex("Syncopation", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/8 x/4 x/8 x/4 x/4 | x/8 x/4 x/8 x/2 ]')],
        listen="Keep the beat in your foot while the [taps|claps] fall between beats.",
        next="Next you [tap|clap] back rhythms with sixteenths and syncopation, and hold the beat against a melody."),
    (5, "Melody"): dict(
        name="The Harmonic Minor and Sixths", teaches=["harmonic minor", "sixth"],
        text=[
            "The harmonic minor raises the seventh degree of the natural minor by a half step: in A minor, G "
            "becomes G sharp. The raised seventh is a leading note that pulls up to the tonic.",
            "A sixth spans six letter names (C up to A). Major sixths sound sweet, minor sixths yearning.",
            "Reading a melody before singing it: find the tonic, hear it, and sing the melody's first note "
            "from it. Sing in whatever octave suits your voice: any octave is fine.",
        ],
        examples=[ex("A harmonic minor", '[ \\key<0> \\solfege<"minor"> \\meter<"4/4"> \\bpm<80> a0/4 b0/4 c1/4 d1/4 | e1/4 f1/4 g#1/4 a1/4 ]'),
                  ex("A sixth", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/2 a1/2 | e1/2 c2/2 ]')],
        listen="Listen for the wide step between the sixth and the raised seventh.",
        next="Next you sing at sight, play melodies back and name intervals up to the sixth."),
    (5, "Harmony"): dict(
        name="Cadences in Major and Minor",
        teaches=["authentic cadence", "plagal cadence", "I - IV - I", "I - V - I", "I - IV - V - I"],
        text=[
            "A cadence ends a phrase. The authentic cadence goes from V to I: it sounds final. The plagal "
            "cadence goes from IV to I: the \"amen\" ending.",
            "In a minor key the primary chords are i and iv (minor) and V, which is major because it uses the "
            "raised seventh of the harmonic minor.",
            "A progression is a series of chords: I - IV - V - I is the most common of all.",
        ],
        examples=[ex("Authentic cadence in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/2, e1/2, g1/2, c2/2 }} {{ g-1/2, d1/2, g1/2, b1/2 }} | {{ c0/1, e1/1, g1/1, c2/1 }} ]'),
                  ex("Plagal cadence in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/2, e1/2, g1/2, c2/2 }} {{ f-1/2, f1/2, a1/2, c2/2 }} | {{ c0/1, e1/1, g1/1, c2/1 }} ]')],
        listen="Listen to the chord before the last one.",
        next="Next you tell authentic from plagal cadences and name short progressions."),
    (6, "Rhythm"): dict(
        name="Compound Time: 3/8 and 6/8", teaches=["3/8", "6/8", "dotted quarter rest"],
        text=[
            "In compound time each beat divides into three eighth notes. 6/8 has two beats, each a dotted "
            "quarter; 3/8 has one beat of three eighths.",
            "Count 6/8 as \"1 and a 2 and a\". A quarter and an eighth make a long-short beat; a dotted "
            "quarter rest is a whole beat of silence.",
        ],
        examples=[ex("6/8: two beats of three", '[ \\percussive \\meter<"6/8"> \\bpm<60> x/8 x/8 x/8 x/8 x/8 x/8 | x/4 x/8 x/4. ]'),
                  ex("3/8", '[ \\percussive \\meter<"3/8"> \\bpm<60> x/8 x/8 x/8 | x/4 x/8 | x/4. ]')],
        listen="Feel two big beats, not six small ones.",
        next="Next you [tap|clap] every note of compound rhythms, and read them at sight."),
    (6, "Melody"): dict(
        name="The Melodic Minor, Sevenths and New Keys",
        teaches=["melodic minor", "seventh", "A major", "E-flat major", "B minor", "G minor", "F-sharp minor",
                 "C minor"],
        text=[
            "The melodic minor raises both the sixth and the seventh degree on the way up and uses the natural "
            "minor on the way down.",
            "A seventh spans seven letter names: one step short of an octave, tense and wanting to resolve.",
            "New keys: A major (three sharps), E-flat major (three flats), their relative minors F-sharp minor "
            "and C minor, and B minor (two sharps) and G minor (two flats).",
        ],
        examples=[ex("A melodic minor up and down", '[ \\key<0> \\solfege<"minor"> \\meter<"4/4"> \\bpm<84> a0/8 b0/8 c1/8 d1/8 e1/8 f#1/8 g#1/8 a1/8 | g1/8 f1/8 e1/8 d1/8 c1/8 b0/8 a0/4 ]'),
                  ex("A seventh", f'[ {K} \\meter<"4/4"> \\bpm<72> c1/2 b1/2 | g1/2 f2/2 ]')],
        listen="On the way down, the melodic minor sounds exactly like the natural minor.",
        next="Next you tell the three minor scales apart, play melodies in new keys and sing sixths and "
             "sevenths."),
    (6, "Harmony"): dict(
        name="Diminished and Augmented Triads and the Dominant Seventh",
        teaches=["diminished triad", "augmented triad", "dominant seventh"],
        text=[
            "A diminished triad has two minor thirds (B D F); an augmented triad two major thirds (C E G sharp).",
            "Add a minor seventh above the root of a major triad and you have a dominant seventh: on G it is "
            "G B D F. It is the V chord with its seventh, and it pulls strongly to I.",
        ],
        examples=[ex("Major, minor, diminished, augmented on C",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c1/4, e1/4, g1/4 }} {{ c1/4, e&1/4, g1/4 }} {{ c1/4, e&1/4, g&1/4 }} {{ c1/4, e1/4, g#1/4 }} ]'),
                  ex("The dominant seventh on G", '[ \\key<0> \\meter<"4/4"> \\bpm<66> g0/4 b0/4 d1/4 f1/4 | { g0/1, b0/1, d1/1, f1/1 } ]')],
        listen="Diminished sounds tight, augmented sounds stretched.",
        next="Next you name triad qualities and sing these chords."),
    (7, "Rhythm"): dict(
        name="9/8, 12/8 and Triplets", teaches=["9/8", "12/8", "triplet"],
        text=[
            "9/8 has three dotted-quarter beats and 12/8 four, each divided in three.",
            "A triplet fits three notes in the time of two: three triplet eighths fill one quarter-note beat "
            "of 3/4 or 4/4. Count \"1 trip let\".",
        ],
        examples=[ex("12/8", '[ \\percussive \\meter<"12/8"> \\bpm<56> x/4 x/8 x/4 x/8 x/8 x/8 x/8 x/4. ]'),
                  ex("Triplets in 4/4", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/12 x/12 x/12 x/4 x/12 x/12 x/12 x/4 ]')],
        listen="Triplets in simple time sound like a short burst of compound time.",
        next="Next you [tap|clap] back these rhythms and tell simple from compound meters."),
    (7, "Melody"): dict(
        name="Chromatic Neighbours and the Dominant Key",
        teaches=["chromatic note", "stays in the key", "moves to the dominant key"],
        text=[
            "A chromatic note is one from outside the key, often a neighbour a half step away that decorates "
            "a note of the scale.",
            "Melodies often move to the dominant key. In C major that is G major: the F becomes F sharp, the "
            "raised fourth degree, which leads to G as a new tonic.",
        ],
        examples=[ex("A chromatic neighbour", f'[ {K} \\meter<"4/4"> \\bpm<80> g1/4 f#1/4 g1/2 | e1/4 d#1/4 e1/2 ]'),
                  ex("Moving to the dominant key", f'[ {K} \\meter<"4/4"> \\bpm<84> c1/4 e1/4 g1/4 a1/4 | f#1/4 g1/4 a1/4 f#1/4 | g1/1 ]')],
        listen="Listen for the raised fourth degree: it tells you the melody is heading for the dominant.",
        next="Next you tell whether a melody changes key, sing at sight and sing minor scales."),
    (7, "Harmony"): dict(
        name="Inversions of the Dominant Seventh; Half and Deceptive Cadences",
        teaches=["third inversion", "half cadence", "deceptive cadence"],
        text=[
            "A seventh chord has four notes, so it has three inversions: with the third, the fifth or the "
            "seventh in the bass. With the seventh in the bass it is in third inversion.",
            "A half cadence stops on V: it sounds like a question. A deceptive cadence goes from V to vi "
            "instead of I: the ear expects home and is surprised.",
        ],
        examples=[ex("G7 in root position and its three inversions",
                     '[ \\key<0> \\meter<"4/4"> \\bpm<60> { g0/4, b0/4, d1/4, f1/4 } { b0/4, d1/4, f1/4, g1/4 } { d1/4, f1/4, g1/4, b1/4 } { f0/4, g0/4, b0/4, d1/4 } ]'),
                  ex("Deceptive cadence in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ g-1/2, d1/2, g1/2, b1/2 }} {{ a-1/2, c1/2, e1/2, a1/2 }} ]')],
        listen="Where does the phrase stop, and does it feel finished?",
        next="Next you name the positions of dominant sevenths and all four cadences."),
    (8, "Rhythm"): dict(
        name="Dotted Eighths and Syncopation Across the Beat", teaches=["dotted eighth"],
        text=[
            "A dotted eighth lasts three sixteenths; with a sixteenth after it, it fills a beat with a snappy "
            "long-short figure.",
            "Syncopation across the beat ties or holds a note from an off-beat over the next beat, so the beat "
            "itself is silent: keep it in your body.",
        ],
        examples=[ex("Dotted eighth and sixteenth", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/8. x/16 x/8. x/16 x/4 x/4 | x/1 ]'),
                  ex("Across the beat", '[ \\percussive \\meter<"4/4"> \\bpm<72> x/4 x/8 x/4 x/8 x/4 | x/8 x/4 x/8 x/2 ]')],
        listen="The dotted eighth is longer than an eighth: do not let it turn into a triplet.",
        next="Next you read these rhythms at sight, then keep the beat against them."),
    (8, "Melody"): dict(
        name="Harmonic and Compound Intervals",
        teaches=["harmonic third", "harmonic fifth", "harmonic sixth", "harmonic octave", "octave",
                 "compound interval", "harmonic compound interval", "the same"],
        text=[
            "A harmonic interval is two notes sounding together; a melodic interval, one after the other.",
            "An octave spans eight letter names: both notes share a name. An interval wider than an octave is "
            "compound: a tenth is an octave plus a third.",
            "Thirds and sixths sound sweet together, fifths and octaves open and hollow.",
            "Two notes far apart are harder to compare: listen first whether they are the same pitch, then "
            "whether the second is higher or lower.",
        ],
        examples=[ex("A third, a fifth and an octave together",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c1/4, e1/4 }} {{ c1/4, g1/4 }} {{ c1/2, c2/2 }} ]'),
                  ex("A tenth: an octave and a third", f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c1/1, e2/1 }} ]')],
        listen="Listen for blend: the more the notes melt together, the simpler the interval.",
        next="Next you name harmonic intervals, compare pitches far apart and sing leaps up to an octave."),
    (8, "Harmony"): dict(
        name="Seventh Chords and Secondary Dominants",
        teaches=["major seventh", "minor seventh", "half-diminished seventh", "diminished seventh",
                 "I - V/V - V - I", "I - vi - IV - V"],
        text=[
            "Seventh chords differ by their triad and their seventh: major seventh (C E G B), minor seventh "
            "(D F A C), half-diminished (B D F A), diminished seventh (B D F A flat) and the dominant seventh.",
            "A secondary dominant is the dominant of a chord other than I. V/V (\"five of five\") in C major is "
            "D F-sharp A: it leads to G as if G were the tonic.",
        ],
        examples=[ex("Four seventh chords on C and B",
                     f'[ {K} \\meter<"4/4"> \\bpm<60> {{ c1/4, e1/4, g1/4, b1/4 }} {{ d1/4, f1/4, a1/4, c2/4 }} {{ b0/4, d1/4, f1/4, a1/4 }} {{ b0/4, d1/4, f1/4, a&1/4 }} ]'),
                  ex("I - V/V - V - I in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/4, e1/4, g1/4, c2/4 }} {{ d0/4, d1/4, f#1/4, a1/4 }} {{ g-1/4, d1/4, g1/4, b1/4 }} {{ c0/4, e1/4, g1/4, c2/4 }} ]')],
        listen="Listen for the chromatic note that leads into the next chord.",
        next="Next you name seventh chords and progressions with a secondary dominant."),
    (9, "Rhythm"): dict(
        name="5/8, 7/8 and Changing Meters", teaches=["5/8", "7/8", "changing meter"],
        text=[
            "Meters of five and seven eighths group their eighths unevenly: 5/8 as 2+3 or 3+2, 7/8 as 2+2+3.",
            "Some music changes meter from measure to measure. Keep the eighth note steady and let the "
            "groups change.",
        ],
        examples=[ex("5/8 as 3+2", '[ \\percussive \\meter<"5/8"> \\bpm<112> x/4. x/4 | x/8 x/8 x/8 x/4 ]'),
                  ex("Changing meters", '[ \\percussive \\meter<"3/4"> \\bpm<112> x/4 x/4 x/4 | \\meter<"7/8"> x/4 x/4 x/4. ]')],
        listen="Count the eighths: 1 2 1 2 3.",
        next="Next you [tap|clap] back rhythms in uneven and changing meters."),
    (9, "Melody"): dict(
        name="Sight Singing in Minor and Longer Melodies", teaches=[],
        text=[
            "Longer melodies are built from phrases. Find the key, the tonic and the phrases before you sing: "
            "the end of each phrase is a place to breathe.",
            "In a minor key expect the raised seventh before the tonic, and in melodic minor the raised sixth "
            "on the way up.",
            "Sing in whatever octave suits your voice: any octave is fine.",
        ],
        examples=[ex("A minor phrase", '[ \\key<-1> \\solfege<"minor"> \\meter<"4/4"> \\bpm<80> d1/4 f1/4 a1/4 g1/4 | f1/4 e1/4 c#1/4 e1/4 | d1/1 ]')],
        listen="Where does each phrase rest?",
        next="Next you sing and play longer melodies, some at sight."),
    (9, "Harmony"): dict(
        name="Progressions and Cadences in Context",
        teaches=["I - vi - ii - V7 - I", "I - IV - V7 - I", "i - iv - V - i", "I - V/V - V7 - I"],
        text=[
            "Chords move in patterns: the bass often falls by fifths (vi - ii - V - I), and the dominant "
            "seventh sharpens the pull to the tonic.",
            "In minor, the same patterns use i and iv with a major V.",
        ],
        examples=[ex("I - vi - ii - V7 - I in C major",
                     f'[ {K} \\meter<"4/4"> \\bpm<66> {{ c0/4, e1/4, g1/4, c2/4 }} {{ a-1/4, e1/4, a1/4, c2/4 }} {{ d0/4, d1/4, f1/4, a1/4 }} {{ g-1/4, d1/4, f1/4, b1/4 }} | {{ c0/1, c1/1, e1/1, g1/1 }} ]')],
        listen="Follow the bass line.",
        next="Next you name progressions, positions of seventh chords and sing them."),
}


def teaches_check():
    """Items listed by more than one lesson (a lesson introduces each item once)."""
    seen = {}
    for k, lesson in LESSONS.items():
        for item in lesson["teaches"]:
            seen.setdefault(item, []).append(k)
    return {i: v for i, v in seen.items() if len(v) > 1}
