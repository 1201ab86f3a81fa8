/*
 * Turns the fixed lines of names below into a lookup from an upper-cased given name to the numbers
 * of the families it belongs to. The first call that needs the table splits the lines, and from
 * then on the table is only read. A family's number is the position of its formal name, and two
 * names count as forms of one another when their lists share a number. The link is not passed on:
 * BERT shares a family with both ALBERT and ROBERT, yet those two share none. A name alone on its
 * line still gets a family, which marks it as known.
 */
#include "similar/given_names.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

namespace twin {
namespace {

// One line a family: the formal name first, then its familiar forms.
constexpr const char* kFamilies[] = {
    "AARON RON RONNIE", "ABIGAIL ABBY ABBIE GAIL", "ABRAHAM ABE BRAM", "ADAM ADDIE", "ADELAIDE ADDIE DELLA HEIDI",
    "ADRIAN ADE", "AGNES AGGIE NESSIE", "ALAN AL ALLAN ALLEN", "ALBERT AL BERT BERTIE", "ALEXANDER AL ALEX ALEC LEX SANDY XANDER",
    "ALEXANDRA ALEX ALEXA LEXI SANDRA SANDY", "ALFRED AL ALF ALFIE FRED FREDDIE", "ALICE ALLIE ALLY", "ALLISON ALLIE ALI",
    "AMANDA MANDY MANDI", "AMELIA AMY MILLIE", "ANDREW ANDY DREW", "ANGELA ANGIE", "ANNE ANN ANNIE NAN NANCY",
    "ANTHONY TONY", "ANTOINETTE TONI NETTIE", "ARCHIBALD ARCHIE", "ARNOLD ARNIE", "ARTHUR ART ARTIE",
    "BARBARA BARB BARBIE BABS", "BARTHOLOMEW BART", "BEATRICE BEA TRIXIE", "BENJAMIN BEN BENNY BENJI",
    "BERNARD BERNIE BARNEY", "BETHANY BETH", "BRADLEY BRAD", "BRIDGET BIDDY BRIDIE", "CALVIN CAL",
    "CAMERON CAM", "CAROLINE CAROL CARRIE CARO", "CAROLYN CAROL CARRIE", "CATHERINE CATHY CATE KATE KATHY KITTY CAT",
    "CHARLES CHARLIE CHUCK CHAS CHAZ CHIP", "CHARLOTTE CHARLIE LOTTIE", "CHRISTINE CHRIS CHRISSY TINA",
    "CHRISTOPHER CHRIS KIT TOPHER", "CHRISTIAN CHRIS", "CLARENCE CLARE", "CLIFFORD CLIFF", "CLINTON CLINT",
    "CONSTANCE CONNIE", "CORNELIUS CONNIE NEIL", "CYNTHIA CINDY", "DANIEL DAN DANNY", "DANIELLE DANI",
    "DAVID DAVE DAVEY", "DEBORAH DEB DEBBIE DEBBY", "DENNIS DENNY", "DIANE DI", "DOMINIC DOM", "DONALD DON DONNIE",
    "DONNA DONNIE", "DOROTHY DOT DOTTIE DOLLY", "DOUGLAS DOUG", "EDGAR ED EDDIE", "EDMUND ED EDDIE NED",
    "EDWARD ED EDDIE NED TED TEDDY", "EDWIN ED EDDIE", "ELEANOR ELLIE NELL NELLIE NORA", "ELIZABETH LIZ LIZZIE BETH BETSY BETTY BESS BESSIE ELIZA LISA LIBBY ELLIE",
    "EMILY EM EMMY MILLIE", "EMMA EM EMMY", "ERIC RICK RICKY", "ERNEST ERNIE", "EUGENE GENE", "EVELYN EVE EVIE",
    "FLORENCE FLO FLORRIE", "FRANCES FRAN FRANNIE FRANKIE", "FRANCIS FRANK FRANKIE", "FRANKLIN FRANK",
    "FREDERICK FRED FREDDIE FREDDY RICK", "GABRIEL GABE", "GABRIELLE GABBY", "GEOFFREY GEOFF JEFF", "GEORGE GEORGIE",
    "GERALD GERRY JERRY", "GERTRUDE GERTIE TRUDY", "GILBERT GIL BERT", "GORDON GORDIE", "GREGORY GREG",
    "GWENDOLYN GWEN WENDY", "HAROLD HAL HARRY", "HARRIET HATTIE", "HENRY HANK HAL HARRY", "HERBERT HERB BERT",
    "HOWARD HOWIE", "ISAAC IKE", "ISABEL BELLA IZZY", "JACOB JAKE", "JACQUELINE JACKIE", "JAMES JIM JIMMY JAMIE",
    "JANET JAN", "JANICE JAN", "JEFFREY JEFF", "JENNIFER JEN JENNY", "JEREMIAH JERRY", "JEREMY JERRY",
    "JESSICA JESS JESSIE", "JOAN JOANIE", "JOANNA JO JOANNE", "JONATHAN JON JOHNNY", "JOHN JACK JOHNNY JON",
    "JOSEPH JOE JOEY", "JOSEPHINE JO JOSIE", "JOSHUA JOSH", "JUDITH JUDY", "JULIA JULIE", "KATHERINE KATE KATHY KATIE KAY KIT KITTY",
    "KATHLEEN KATHY KATE", "KENNETH KEN KENNY", "KIMBERLY KIM", "LAWRENCE LARRY LAURIE", "LEONARD LEN LENNY LEO",
    "LEWIS LOU LOUIE", "LOUIS LOU LOUIE", "LOUISE LOU LULU", "LUCILLE LUCY", "MADELINE MADDIE MADDY",
    "MARGARET MAGGIE MEG PEGGY PEG MARGE MARGIE MADGE DAISY GRETA", "MARIA MIA", "MARILYN MARY", "MARJORIE MARGE MARGIE",
    "MARTHA MARTY PATTY", "MARTIN MARTY", "MARY MOLLY POLLY MAMIE MAE", "MATHILDA TILLY MATTIE", "MATTHEW MATT MATTY",
    "MAXWELL MAX", "MAXIMILIAN MAX", "MELISSA MEL MISSY", "MELVIN MEL", "MICHAEL MIKE MIKEY MICKEY MICK",
    "MICHELLE SHELLY", "MILDRED MILLIE", "MITCHELL MITCH", "NATHAN NATE", "NATHANIEL NATE NAT", "NICHOLAS NICK NICKY",
    "NICOLE NIKKI", "NORMAN NORM", "OLIVER OLLIE", "OLIVIA LIV LIVVY", "OSWALD OZZIE", "PAMELA PAM", "PATRICIA PAT PATTY TRICIA TRISH",
    "PATRICK PAT PADDY RICK", "PETER PETE", "PHILIP PHIL", "PHILLIP PHIL", "PRISCILLA CILLA", "RACHEL RAE",
    "RANDOLPH RANDY", "RAYMOND RAY", "REBECCA BECKY BECCA", "REGINALD REG REGGIE", "RICHARD RICK RICKY DICK RICH RICHIE",
    "ROBERT BOB BOBBY ROB ROBBIE BERT", "RODNEY ROD", "RONALD RON RONNIE", "ROSEMARY ROSE ROSIE", "RUSSELL RUSS RUSTY",
    "SAMANTHA SAM SAMMY", "SAMUEL SAM SAMMY", "SANDRA SANDY", "SARAH SALLY SADIE", "SOPHIA SOPHIE", "STANLEY STAN",
    "STEPHANIE STEPH STEVIE", "STEPHEN STEVE STEVIE", "STEVEN STEVE STEVIE", "SUSAN SUE SUSIE SUZY", "SUZANNE SUE SUZY",
    "TERENCE TERRY", "THEODORE TED TEDDY THEO", "THERESA TERRY TESS TESSA", "THOMAS TOM TOMMY", "TIMOTHY TIM TIMMY",
    "TOBIAS TOBY", "VALERIE VAL", "VERONICA RONNIE VERA", "VICTOR VIC", "VICTORIA VICKY TORI", "VINCENT VINCE VINNY",
    "VIRGINIA GINNY GINGER", "WALTER WALT WALLY", "WENDELL WENDY", "WILFRED WILL FRED", "WILLIAM BILL BILLY WILL WILLY LIAM",
    "WINIFRED WINNIE FREDA", "ZACHARY ZACH ZACK", "ZEBULON ZEB", "EZEKIEL ZEKE", "AUGUSTUS GUS", "AUGUSTINE GUS",
    "BRIAN BRIAN", "CYRUS CY", "DELBERT DEL", "DESMOND DES", "DOMINICK DOM NICK", "ELIJAH ELI", "ELLEN ELLIE NELL",
    "ESTHER ESSIE", "FERDINAND FERDIE", "HENRIETTA ETTA HETTY", "HUBERT BERT HUGH", "IGNATIUS IGGY", "IRENE RENE",
    "JESSE JESS", "JUSTIN JUSTY", "LEROY ROY", "LORETTA RETTA", "MALCOLM MAL", "MORTIMER MORT", "NANCY NAN",
    "PERCIVAL PERCY", "PRUDENCE PRUE", "RANDALL RANDY", "ROLAND ROLLY", "SEBASTIAN SEB", "SIDNEY SID", "SILVESTER SLY",
    "SYLVESTER SLY", "SOLOMON SOL", "TABITHA TABBY", "THADDEUS TAD", "ULYSSES LYSS", "WALLACE WALLY", "WINSTON WIN",
    "ALEXIS LEXI ALEX", "ANASTASIA STACY ANA", "ANTONIO TONY", "BENEDICT BEN", "CLEMENT CLEM", "CORNELIA NELL",
    "DOLORES LOLA", "EUGENIA GENIE", "HELENA LENA", "HERMAN HERMIE", "JOHANNA JO HANNA", "LAVERNE VERNIE",
    "LUCINDA CINDY LUCY", "MAGDALENA MAGDA LENA", "MELANIE MEL", "MILTON MILT", "MONTGOMERY MONTY", "NAPOLEON NAP",
    "OPHELIA PHELIA", "OSCAR OZZIE", "PENELOPE PENNY", "PHILOMENA MENA", "REUBEN RUBE", "ROSALIND ROZ ROSIE",
    "ROXANNE ROXY", "SHIRLEY SHIRL", "SIMON SY", "SYLVIA SYL", "TIFFANY TIFF", "TOMASINA TAMMY", "TAMARA TAMMY",
    "VANESSA NESSA", "WILHELMINA MINA WILMA", "YOLANDA YOLIE", "YVONNE VONNIE", "ANTHONY ANT", "ARCHER ARCH",
    "CHESTER CHET", "CHRISTINA TINA CHRISSY", "CLARISSA CLARA", "DARREN DAZ", "ELIAS ELI", "FRANCINE FRAN",
    "GARETH GARY", "GARY GAZ", "HARVEY HARV", "JOEL JOE", "KENDALL KEN", "KELVIN KEL", "LEOPOLD LEO",
    "MARVIN MARV", "NEVILLE NEV", "NORBERT NORB BERT", "OTTO OTT", "RALPH RAFE", "RODERICK ROD RODDY", "ROGER ROG",
    "SHELDON SHELLY", "SPENCER SPENCE", "TRAVIS TRAV", "TRISTAN TRIS", "VERNON VERN", "WARREN WARRY", "WESLEY WES",
    // Common names without a familiar form here: known, so that a letter
    // changed between two of them (Mark, Mary) reads as two people.
    "MARK", "PAUL", "KEVIN", "BRIAN", "SCOTT", "JASON", "RYAN", "KYLE", "SEAN", "CARL", "JUAN", "JOSE", "ROY",
    "KEITH", "LISA", "KAREN", "AMY", "ANNA", "HELEN", "RUTH", "JEAN", "JOYCE", "DIANA", "ROSE", "GRACE",
    "JUDY", "KELLY", "MEGAN", "LAUREN", "HANNAH", "SARA", "TYLER", "NOAH", "DYLAN", "LOGAN", "AUSTIN", "JORDAN",
    "BRUCE", "WAYNE", "RANDY", "LUKE", "GLENN", "DALE", "DEAN", "NEIL", "KIRK", "LANE", "LYLE", "OWEN",
    "ERIN", "DAWN", "GAIL", "JOY", "KIM", "LYNN", "MAE", "MAY", "NINA", "NORA", "RITA", "ROSA", "TINA", "VERA",
    "IVAN", "OMAR", "ALI", "LEON", "EARL", "OTIS", "RUDY", "TROY", "CODY", "JOEL", "JAKE", "ADAM", "EVAN",
    "DAVID", "DENISE", "DIANE", "GLORIA", "TERESA", "JANICE", "CHERYL", "ANDREA", "AMBER", "BEVERLY", "NATALIE",
};

// Looks names up by view, without making a string of each.
struct NameHash {
  using is_transparent = void;
  // The stored strings and the views searched for both arrive here as views, so equal text hashes
  // the same whichever type holds it.
  size_t operator()(std::string_view s) const {  // FNV-1a: names are short
    uint64_t h = 0xCBF29CE484222325ull;
    // The cast keeps a byte above 0x7F from being sign-extended where char is signed, which would
    // flip the upper bits of h as well.
    for (char c : s) h = (h ^ uint8_t(c)) * 0x100000001B3ull;
    // Mixes the high bits into the low ones, which are what remains if size_t is narrower than 64
    // bits.
    return size_t(h ^ (h >> 29));
  }
};

// Each number in a list of families is an index into formal, so the two must be filled together
// and formal must not be reordered afterwards.
struct Table {
  // Each list is ascending and without repeats; sameFamily relies on the order for its binary
  // search. Searching by string_view needs both the hash and std::equal_to<> to be transparent, or
  // find would not accept a view.
  std::unordered_map<std::string, std::vector<uint16_t>, NameHash, std::equal_to<>> families;
  // Holds each formal name once, at the index that is its family number.
  std::vector<std::string> formal;
  size_t pairs = 0;
};

// Splits the lines into words once, each word to the families it is in.
Table buildTable() {
  Table t;
  for (const char* line : kFamilies) {
    std::string_view rest(line);
    std::string formalName;
    bool first = true;
    // A formal name that stands on two lines keeps one family.
    uint16_t family = 0;
    while (!rest.empty()) {
      // Words are separated by exactly one space. A doubled space would enter the empty string as
      // a name, and an empty given name would then count as known.
      size_t end = rest.find(' ');
      std::string word(rest.substr(0, end));
      // The last word needs its own case: npos + 1 wraps to 0, so rest would stay whole and the
      // loop would never end.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (first) {
        auto found = std::find(t.formal.begin(), t.formal.end(), word);
        // For a new name the search ends at formal.size(), the very index push_back gives it next.
        // The number is taken first because push_back may invalidate found. ANTHONY gets 19 on its
        // first line; the later line "ANTHONY ANT" finds 19 again, so ANT joins TONY's family. The
        // cast leaves room for 65,536 families.
        family = uint16_t(found - t.formal.begin());
        if (found == t.formal.end()) t.formal.push_back(word);
        first = false;
      } else if (word != t.formal[family]) {
        // "AARON RON RONNIE" adds two, "MARK" none, and "BRIAN BRIAN" none because its second word
        // is the formal name itself.
        ++t.pairs;
      }
      // A word gathers one number for each family it stands in: AL ends with 7, 8, 9 and 11, for
      // ALAN, ALBERT, ALEXANDER and ALFRED.
      std::vector<uint16_t>& list = t.families[word];
      if (std::find(list.begin(), list.end(), family) == list.end()) list.push_back(family);
    }
  }
  // A line that returns to an earlier family can append a lower number after a higher one, so file
  // order alone does not guarantee sorted lists.
  for (auto& [word, list] : t.families) std::sort(list.begin(), list.end());
  return t;
}

const Table& table() {
  // Initialised on the first call, once even if several threads arrive together. Nothing changes
  // it later, so references and views into it hold until static objects are destroyed at exit.
  static const Table t = buildTable();
  return t;
}

}  // namespace

// Expects the name already upper-cased, as nameForm leaves it; "Bob" would not be found. Callers
// may keep the address of the result, as lookUpFamilies does.
const std::vector<uint16_t>& givenNameFamilies(std::string_view upperName) {
  // An unknown or empty name gets this shared empty list, so a stored pointer is never null and
  // null can keep meaning "not looked up yet" in NameForm.
  static const std::vector<uint16_t> kNone;
  const Table& t = table();
  auto it = t.families.find(upperName);
  return it == t.families.end() ? kNone : it->second;
}

// The view points into the table's own string. A number that is no family's makes at() throw
// std::out_of_range.
std::string_view familyName(uint16_t family) { return table().formal.at(family); }

// True for formal and familiar names alike, so MARK and BOB are both known.
bool knownGivenName(std::string_view upperName) { return !givenNameFamilies(upperName).empty(); }

// Counts familiar forms line by line, not distinct words: RON counts under AARON and again under
// RONALD.
size_t givenNamePairCount() { return table().pairs; }

}  // namespace twin
