/*
 * The board's three record layouts, byte for byte as they lie on disk:
 * byte-packed, little-endian, no field aligned.  The program reads and
 * writes them whole and interprets only datadir, the two name fields,
 * bit 0 of inact and smalrec.number; every other byte is carried through.
 * The multi-byte numbers are declared with their types for the reader,
 * but the program never loads them through these types: smalrec.number
 * is taken from its bytes with gbit16 and put with pbit16, so the result
 * is the same on any host.
 */
#ifndef RECORDS_H
#define RECORDS_H

#include <cstddef>
#include <cstdint>

enum {
	namesize = 31,		/* name field: a handle of 30 characters and its NUL */
	smalrecsize = 33,	/* one USER.IDX entry */
	smalnumber = 31,	/* offset of smalrec.number */
	userrecsize = 1658,	/* one USER.LST record */
	userinact = 378,	/* offset of userrec.inact */
	inactive = 0x01,	/* bit of inact that marks an inactive user */
	statusrecsize = 7433,	/* the SETUP.DAT record */
	statusdatadir = 1566,	/* offset of statusrec.datadir */
	datadirsize = 162,	/* bytes of statusrec.datadir */
};

/* little-endian 16-bit number at p */
static inline unsigned
gbit16(const unsigned char *p)
{
	return (unsigned)p[0] | (unsigned)p[1] << 8;
}

/* n as a little-endian 16-bit number at p */
static inline void
pbit16(unsigned char *p, unsigned n)
{
	p[0] = (unsigned char)(n & 0xff);
	p[1] = (unsigned char)(n >> 8 & 0xff);
}

/* USER.IDX entry: one user's handle and user number. */
#pragma pack(push, 1)
struct smalrec {
	char name[namesize];         /*    0 */
	uint16_t number;             /*   31 */
};
#pragma pack(pop)

static_assert(sizeof(smalrec) == smalrecsize, "smalrec must be 33 bytes");
static_assert(offsetof(smalrec, name) == 0, "smalrec.name");
static_assert(offsetof(smalrec, number) == smalnumber, "smalrec.number");

/*
 * USER.LST record.  Record n is user n; record 0 is the board's own and
 * is never changed.  Bit 0 of inact marks an inactive user.
 */
#pragma pack(push, 1)
struct userrec {
	char name[namesize];         /*    0 */
	char realname[21];           /*   31 */
	char phone[13];              /*   52 */
	char pw[9];                  /*   65 */
	char firston[9];             /*   74 */
	char laston[9];              /*   83 */
	char note[41];               /*   92 */
	char macros[3][81];          /*  133 */
	int8_t sex;                  /*  376 */
	uint8_t age;                 /*  377 */
	uint8_t inact;               /*  378 */
	uint8_t defed;               /*  379 */
	uint8_t screenchars;         /*  380 */
	uint8_t screenlines;         /*  381 */
	uint8_t sl;                  /*  382 */
	uint8_t dsl;                 /*  383 */
	uint8_t menuset;             /*  384 */
	uint8_t colors[8];           /*  385 */
	uint8_t votes[20];           /*  393 */
	uint8_t illegal;             /*  413 */
	uint8_t waiting;             /*  414 */
	uint8_t sysopsub;            /*  415 */
	uint8_t ontoday;             /*  416 */
	uint16_t homeuser;           /*  417 */
	uint16_t homesys;            /*  419 */
	uint16_t forwardusr;         /*  421 */
	uint16_t forwardsys;         /*  423 */
	uint16_t msgpost;            /*  425 */
	uint16_t emailsent;          /*  427 */
	uint16_t feedbacksent;       /*  429 */
	uint16_t posttoday;          /*  431 */
	uint16_t etoday;             /*  433 */
	uint16_t ar;                 /*  435 */
	uint16_t dar;                /*  437 */
	uint16_t restrict;           /*  439 */
	uint16_t uploaded;           /*  441 */
	uint16_t downloaded;         /*  443 */
	uint16_t lastrate;           /*  445 */
	uint16_t logons;             /*  447 */
	uint32_t msgread;            /*  449 */
	uint32_t uk;                 /*  453 */
	uint32_t dk;                 /*  457 */
	uint32_t qscn;               /*  461 */
	uint32_t qscnptr[33];        /*  465 */
	uint32_t nscn1;              /*  597 */
	uint32_t nscn2;              /*  601 */
	uint32_t daten;              /*  605 */
	uint32_t sysstatus;          /*  609 */
	float timeontoday;           /*  613 */
	float extratime;             /*  617 */
	float timeon;                /*  621 */
	float pos_account;           /*  625 */
	float neg_account;           /*  629 */
	float timeonline;            /*  633 */
	uint8_t bwcolors[8];         /*  637 */
	uint8_t month;               /*  645 */
	uint8_t day;                 /*  646 */
	uint8_t year;                /*  647 */
	uint16_t filepoints;         /*  648 */
	uint16_t filepoints2;        /*  650 */
	uint16_t fsenttoday1;        /*  652 */
	uint8_t num_extended;        /*  654 */
	uint8_t optional_val;        /*  655 */
	uint8_t promptstyle;         /*  656 */
	int16_t cfl_number;          /*  657 */
	int16_t cfl_size;            /*  659 */
	int16_t cfl_desc;            /*  661 */
	int16_t cfl_uplaoder;        /*  663 */
	int16_t cfl_group;           /*  665 */
	int16_t cfl_timesdl;         /*  667 */
	int16_t cfl_approxtime;      /*  669 */
	int16_t emmulation;          /*  671 */
	char privnote[25];           /*  673 */
	char private_[60];           /*  698 */
	char res[10];                /*  758 */
	char deftitle[60];           /*  768 */
	int16_t res11;               /*  828 */
	int16_t res12;               /*  830 */
	int16_t res13;               /*  832 */
	char res21[80];              /*  834 */
	char res22[80];              /*  914 */
	char res23[80];              /*  994 */
	int16_t defprot;             /* 1074 */
	int16_t priv_readautomsg;    /* 1076 */
	int16_t priv_bbslist;        /* 1078 */
	int16_t priv_vmblist;        /* 1080 */
	int16_t priv_mastlist;       /* 1082 */
	int16_t priv_download;       /* 1084 */
	int16_t priv_upload;         /* 1086 */
	int16_t priv_post;           /* 1088 */
	int16_t priv_readmsgs;       /* 1090 */
	int16_t priv_listusers;      /* 1092 */
	int16_t priv_nouldlratio;    /* 1094 */
	int16_t priv_nopcr;          /* 1096 */
	int16_t priv_subop;          /* 1098 */
	int16_t priv_dirop;          /* 1100 */
	int16_t priv_unlimitedtime;  /* 1102 */
	int16_t priv_seeanon;        /* 1104 */
	int16_t priv_postanon;       /* 1106 */
	int16_t priv_multimail;      /* 1108 */
	int16_t priv_email;          /* 1110 */
	int16_t priv_addoneliner;    /* 1112 */
	int16_t priv_seeoneliners;   /* 1114 */
	int16_t priv_seetoptens;     /* 1116 */
	int16_t priv_addrumor;       /* 1118 */
	int16_t priv_seerumors;      /* 1120 */
	int16_t priv_writeautomsg;   /* 1122 */
	int16_t priv_res2;           /* 1124 */
	int16_t priv_res3;           /* 1126 */
	int16_t priv_res4;           /* 1128 */
	int16_t priv_res5;           /* 1130 */
	int16_t priv_res6;           /* 1132 */
	int16_t priv_res7;           /* 1134 */
	int16_t priv_res8;           /* 1136 */
	int16_t priv_res9;           /* 1138 */
	int16_t priv_res10;          /* 1140 */
	uint32_t qscn2;              /* 1142 */
	uint32_t qscnptr2[128];      /* 1146 */
};
#pragma pack(pop)

static_assert(sizeof(userrec) == userrecsize, "userrec must be 1658 bytes");
static_assert(offsetof(userrec, name) == 0, "userrec.name");
static_assert(offsetof(userrec, inact) == userinact, "userrec.inact");

/*
 * SETUP.DAT record.  datadir is declared as 81 16-bit words, like its
 * sibling directory fields, but holds a NUL-terminated text in its bytes:
 * the data directory with its closing separator.
 */
#pragma pack(push, 1)
struct statusrec {
	char date1[9];               /*    0 */
	char date2[9];               /*    9 */
	char date3[9];               /*   18 */
	char log1[13];               /*   27 */
	char log2[13];               /*   40 */
	char gfiledate[9];           /*   53 */
	char resx[9];                /*   62 */
	uint16_t users;              /*   71 */
	uint16_t callernum;          /*   73 */
	uint16_t callstoday;         /*   75 */
	uint16_t msgposttoday;       /*   77 */
	uint16_t emailtoday;         /*   79 */
	uint16_t fbacktoday;         /*   81 */
	uint16_t uptoday;            /*   83 */
	uint16_t activetoday;        /*   85 */
	uint32_t qscanptr;           /*   87 */
	int8_t amsganon;             /*   91 */
	uint16_t amsguser;           /*   92 */
	uint32_t callernum1;         /*   94 */
	uint16_t net_edit_stuff;     /*   98 */
	uint16_t version;            /*  100 */
	uint16_t net_version;        /*  102 */
	float net_bias;              /*  104 */
	int32_t last_connect;        /*  108 */
	int32_t last_bbslist;        /*  112 */
	float net_req_free;          /*  116 */
	char res[31];                /*  120 */
	char lastuser[41];           /*  151 */
	char res2[80];               /*  192 */
	int16_t fastansi;            /*  272 */
	char chatexit[70];           /*  274 */
	char sysavl[60];             /*  344 */
	int16_t logonscrns;          /*  404 */
	int16_t sb;                  /*  406 */
	int16_t hiddenchar;          /*  408 */
	int16_t skip_pull_mail;      /*  410 */
	int16_t matrixnum;           /*  412 */
	int16_t prompt_sitstill;     /*  414 */
	int16_t newusercomply;       /*  416 */
	int16_t num_menu_sets;       /*  418 */
	int16_t filepts_per_k;       /*  420 */
	int16_t filepts_per_msg;     /*  422 */
	int16_t filepts_per_k_ul;    /*  424 */
	int16_t changevitals_sl;     /*  426 */
	char sysnotavl[60];          /*  428 */
	char clearancepw[20];        /*  488 */
	char sysopworking[40];       /*  508 */
	char wordsofwis[75];         /*  548 */
	char pausestring[40];        /*  623 */
	char emerchat[40];           /*  663 */
	char sysprompt[80];          /*  703 */
	char shellpw[40];            /*  783 */
	char anonstring[25];         /*  823 */
	char sysdos[40];             /*  848 */
	char infoname[30];           /*  888 */
	char mainnet[30];            /*  918 */
	char matrixprom[15];         /*  948 */
	char logonexe[8];            /*  963 */
	char dosmodprom[15];         /*  971 */
	char wrong[80];              /*  986 */
	int16_t fossil;              /* 1066 */
	int16_t newuser_filepoints;  /* 1068 */
	int16_t detailed_log;        /* 1070 */
	int16_t mainmpause;          /* 1072 */
	int16_t funkylogoff;         /* 1074 */
	char pause[81];              /* 1076 */
	int16_t ripxlab;             /* 1157 */
	int16_t usebunny;            /* 1159 */
	char dos[81];                /* 1161 */
	int16_t msgsdir[81];         /* 1242 */
	int16_t gfilesdir[81];       /* 1404 */
	int16_t datadir[81];         /* 1566 */
	int16_t dloadsdir[81];       /* 1728 */
	int16_t menudir[81];         /* 1890 */
	int16_t logdir[81];          /* 2052 */
	char modemsetu[76];          /* 2214 */
	char modeminit[76];          /* 2290 */
	char modempickup[76];        /* 2366 */
	int16_t modemport;           /* 2442 */
	char filebatch[40];          /* 2444 */
	char filegif[40];            /* 2484 */
	char filevoc[40];            /* 2524 */
	char filewav[40];            /* 2564 */
	char sbpath[81];             /* 2604 */
	char filepcx[40];            /* 2685 */
	char filebmp[40];            /* 2725 */
	char filefli[40];            /* 2765 */
	char filezip[40];            /* 2805 */
	char filearj[40];            /* 2845 */
	char filelzh[40];            /* 2885 */
	char modemhangup[40];        /* 2925 */
	char newuserpw[21];          /* 2965 */
	char lockoutbaudpw[21];      /* 2986 */
	int16_t slowestbaud;         /* 3007 */
	char filelist[40];           /* 3009 */
	char sysopname[60];          /* 3049 */
	char systemname[75];         /* 3109 */
	char systemphone[12];        /* 3184 */
	char tempdir[81];            /* 3196 */
	char anon_string[40];        /* 3277 */
	int16_t todaypc;             /* 3317 */
	char docsdir[80];            /* 3319 */
	char todaypc_dir[81];        /* 3399 */
	char systempw[21];           /* 3480 */
	int16_t mult_feedback;       /* 3501 */
	float xfer_ratio;            /* 3503 */
	float msg_ratio;             /* 3507 */
	char feedback1[30];          /* 3511 */
	char feedback2[30];          /* 3541 */
	char feedback3[30];          /* 3571 */
	char desc_dl_protocol[9][21]; /* 3601 */
	char desc_ul_protocol[9][21]; /* 3790 */
	char dl_protocol[9][81];     /* 3979 */
	char ul_protocol[9][81];     /* 4708 */
	char dl_protocol_batch[9][81]; /* 5437 */
	char ul_protocol_batch[9][81]; /* 6166 */
	uint16_t com_base[5];        /* 6895 */
	char textdatadir[81];        /* 6905 */
	int16_t scrollights;         /* 6986 */
	int16_t offhook;             /* 6988 */
	char texteditor[81];         /* 6990 */
	int16_t mastlist;            /* 7071 */
	int16_t print_log;           /* 7073 */
	int16_t maxusers;            /* 7075 */
	int16_t maxwaiting;          /* 7077 */
	int16_t closedsystem;        /* 7079 */
	int16_t framefore;           /* 7081 */
	int16_t frameback;           /* 7083 */
	int16_t textfore;            /* 7085 */
	int16_t textback;            /* 7087 */
	int16_t okayfore;            /* 7089 */
	int16_t okayback;            /* 7091 */
	int16_t okayshadowfore;      /* 7093 */
	int16_t okayshadowback;      /* 7095 */
	int16_t p_pullframefore;     /* 7097 */
	int16_t p_pullframeback;     /* 7099 */
	int16_t p_pulltitlefore;     /* 7101 */
	int16_t p_pulltitleback;     /* 7103 */
	int16_t p_pullunhighfore;    /* 7105 */
	int16_t p_pullunhighback;    /* 7107 */
	int16_t p_pullhighfore;      /* 7109 */
	int16_t p_pullhighback;      /* 7111 */
	int16_t s_pullframefore;     /* 7113 */
	int16_t s_pullframeback;     /* 7115 */
	int16_t s_pulltitlefore;     /* 7117 */
	int16_t s_pulltitleback;     /* 7119 */
	int16_t s_pullunhighfore;    /* 7121 */
	int16_t s_pullunhighback;    /* 7123 */
	int16_t s_pullhighfore;      /* 7125 */
	int16_t s_pullhighback;      /* 7127 */
	int16_t getframefore;        /* 7129 */
	int16_t getframeback;        /* 7131 */
	int16_t gettextfore;         /* 7133 */
	int16_t gettextback;         /* 7135 */
	int16_t getunhighfore;       /* 7137 */
	int16_t getunhighback;       /* 7139 */
	int16_t gethighfore;         /* 7141 */
	int16_t gethighback;         /* 7143 */
	int16_t getscrollbarfore;    /* 7145 */
	int16_t getscrollbarback;    /* 7147 */
	int16_t getinfounhighfore;   /* 7149 */
	int16_t getinfounhighback;   /* 7151 */
	int16_t getinfohighfore;     /* 7153 */
	int16_t getinfohighback;     /* 7155 */
	int16_t editdir_pushunhighfore; /* 7157 */
	int16_t editdir_pushunhighback; /* 7159 */
	int16_t editdir_pushhigh;    /* 7161 */
	int16_t editdir_pushshadowfg; /* 7163 */
	int16_t editdir_pushshadowbg; /* 7165 */
	int16_t usexms;              /* 7167 */
	char modemdir[80];           /* 7169 */
	int16_t sysopwaitstyle;      /* 7249 */
	int16_t keeplocallog;        /* 7251 */
	char infoformdir[81];        /* 7253 */
	int16_t usemouse;            /* 7334 */
	int16_t localfullinput;      /* 7336 */
	int16_t asklocalsyspw;       /* 7338 */
	int16_t autopick;            /* 7340 */
	int16_t usesrumors;          /* 7342 */
	int16_t reinit;              /* 7344 */
	int16_t useoneliners;        /* 7346 */
	int16_t VGAfade;             /* 7348 */
	char pkunzipfile[40];        /* 7350 */
	char editorfile[40];         /* 7390 */
	uint8_t modem_irq;           /* 7430 */
	int16_t savetopdata;         /* 7431 */
};
#pragma pack(pop)

static_assert(sizeof(statusrec) == statusrecsize, "statusrec must be 7433 bytes");
static_assert(offsetof(statusrec, datadir) == statusdatadir, "statusrec.datadir");
static_assert(sizeof(statusrec::datadir) == datadirsize, "statusrec.datadir size");

#endif
